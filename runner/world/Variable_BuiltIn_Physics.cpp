// The physics rows of an instance. They read and write the instance's
// physics body through the physics layer; without a body (or, for the rows
// measured in pixels and the collision rows, without a physics world in the
// current room) they answer false and leave the result as it was.
#include <utility>

#include "core/Code_Variable.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"
#include "world/Variable_BuiltIn_Value.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/World_Seams.h"


namespace {

using namespace builtinvar;

bool IsCollisionRow(PhysicsVariable row) { return row >= PHY_COLLISION_POINTS; }

// Rows whose lengths go through the world's pixel-to-metre scale.
bool NeedsScale(PhysicsVariable row) {
    switch (row) {
        case PHY_POSITION_X: case PHY_POSITION_Y: case PHY_LINEAR_VELOCITY_X: case PHY_LINEAR_VELOCITY_Y:
        case PHY_SPEED_X: case PHY_SPEED_Y: case PHY_COM_X: case PHY_COM_Y: case PHY_SPEED:
        case PHY_POSITION_XPREVIOUS: case PHY_POSITION_YPREVIOUS:
            return true;
        default:
            return false;
    }
}

bool HasWorld() { return g_RunRoom != nullptr && g_RunRoom->physicsWorld != nullptr; }

bool CanAnswer(CInstance* self, PhysicsVariable row) {
    if (IsCollisionRow(row)) return HasWorld();
    if (self == nullptr || self->physicsBody == nullptr) return false;
    return !NeedsScale(row) || HasWorld();
}

template <PhysicsVariable Row>
bool GetPhysics(CInstance* self, int32_t index, TypedValue* result) {
    double value = 0.0;
    if (!CanAnswer(self, Row) || g_WorldSeam.physics == nullptr || !g_WorldSeam.physics->GetVariable(self, Row, index, &value))
        return false;
    return Answer(result, value);
}

// The switches take 1 when the real is above 0.5 (no rounding); the other
// rows take the single.
template <PhysicsVariable Row>
bool SetPhysics(CInstance* self, int32_t, TypedValue* value) {
    if (!CanAnswer(self, Row)) return false;
    const double d = Real(value);
    const bool isSwitch = Row == PHY_BULLET || Row == PHY_FIXED_ROTATION || Row == PHY_ACTIVE;
    return g_WorldSeam.physics != nullptr &&
           g_WorldSeam.physics->SetVariable(self, Row, isSwitch ? (d > 0.5 ? 1.0 : 0.0) : static_cast<double>(Single(d)));
}

constexpr const char* kNames[PHY_VARIABLE_COUNT] = {
    "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
    "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x",
    "phy_col_normal_y",
};

template <int... Row>
void RegisterRows(std::integer_sequence<int, Row...>) {
    auto add = [](int row, TBuiltinVariableGet get, TBuiltinVariableSet set) {
        BuiltinVariable_Add(kNames[row], get, row < PHY_FIRST_READ_ONLY ? set : nullptr);
    };
    (add(Row, GetPhysics<static_cast<PhysicsVariable>(Row)>, SetPhysics<static_cast<PhysicsVariable>(Row)>), ...);
}

}  // namespace

bool Variable_PhysicsValue(CInstance* instance, PhysicsVariable row, int32_t arrayIndex, double* value) {
    return g_WorldSeam.physics != nullptr && g_WorldSeam.physics->GetVariable(instance, row, arrayIndex, value);
}

void builtinvar::RegisterPhysics() { RegisterRows(std::make_integer_sequence<int, PHY_VARIABLE_COUNT>{}); }
