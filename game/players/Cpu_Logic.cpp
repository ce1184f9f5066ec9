// script_cpu_ai_logic: the computer's judgement of one move, run with a RED creator as self over a
// fresh ghost copy of the board. A virtual ball walks down one cell per pass under the computer's
// own model of the rules: ghost arrows turn it (and flip), ghost black arrows turn it (and vanish),
// the stored power passes the first arrow or stone block, teleports end the walk, a ball met after
// a turn starts a scan of the column below. Stone blocks do not stop it: the first one is scored,
// and what lies beyond counts less. The score rates the resting depth, the bonuses collected and the
// first block, with a small random part.
#include <cmath>

#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"

namespace game {

namespace {
constinit ksl::Code kLogic{"ksl_Script_script_cpu_ai_logic"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kCell = 56;
constexpr double kBoardLeft = 224;
// The walk ends with the bottom mark when the cell below lies below this y (the bottom row).
constexpr double kLastFreeY = 980;
constexpr int kScanDepthLimit = 17;

enum class Heading { Down, Left, Right };

bool Meets(double x, double y, int32_t object) { return ksl::PositionMeeting(x, y, object); }

bool MeetsGhostArrow(double x, double y) {
    return Meets(x, y, ksl::obj_ghost_arrow_left) || Meets(x, y, ksl::obj_ghost_arrow_right) ||
           Meets(x, y, ksl::obj_ghost_arrow_black_left) || Meets(x, y, ksl::obj_ghost_arrow_black_right);
}

// div of the runtime: both sides as whole numbers, the quotient truncated towards zero.
double Div(double a, double b) { return static_cast<double>(static_cast<int64_t>(a) / static_cast<int64_t>(b)); }

struct Walk {
    double x, y;
    Heading heading = Heading::Down;
    bool running = true;
    bool powerCarried;
    double powerBonusGain;
    double bonusScore = 0, blockScore = 0;
    double rowNow = 0;
    bool pathChanged = false, changedBeforeBlock = false, earlyBlock = false, teleported = false;
    double sideStepsAfterBlock = 0;
    double endScore = 0;
    double scanScore = 0;
};

class Simulation {
public:
    Simulation(ksl::Frame& f, Walk& w) : f_(f), w_(w) {}

    void Run() {
        static const ksl::ScriptFn checkRow = ScriptByName("script_ai_check_row");
        while (w_.running) {
            w_.rowNow = f_.Call(checkRow, {w_.y}).Real();
            if (cmp::Eq(w_.sideStepsAfterBlock, 0)) Collect();
            switch (w_.heading) {
                case Heading::Down: MoveDown(); break;
                case Heading::Left: MoveSide(-1); break;
                case Heading::Right: MoveSide(1); break;
            }
        }
    }

private:
    // A full value before the first stone block, a quarter of it beyond.
    double Worth(double value) const { return cmp::Eq(w_.blockScore, 0) ? value : Div(value, 4); }

    void Collect() {
        if (Meets(w_.x, w_.y, ksl::obj_ghost_bonus)) {
            if (CInstance* ghost = ksl::InstancePlace(f_.self, w_.x, w_.y, ksl::obj_ghost_bonus)) {
                w_.bonusScore += Worth(ksl::Real(ksl::Var(ghost, I::bonus_value)));
                ksl::Destroy(ghost);
            }
        } else if (Meets(w_.x, w_.y, ksl::obj_ghost_powerbonus) && ksl::Equal(f_.Global(G::powerbonus_red), 0)) {
            // While RED already holds a power, power bonuses are worth nothing and stay.
            if (CInstance* ghost = ksl::InstancePlace(f_.self, w_.x, w_.y, ksl::obj_ghost_powerbonus)) {
                w_.bonusScore += Worth(w_.powerBonusGain);
                ksl::Destroy(ghost);
            }
        }
    }

    double RestScore() const { return w_.rowNow * 5 + 5; }

    void End() { w_.running = false; }

    // The power is spent on the piece below: the ball enters its cell and the piece stays.
    void SpendPower() {
        w_.powerCarried = false;
        w_.pathChanged = true;
        w_.y += kCell;
    }

    // A plain ball meets an arrow below: it turns this pass and the arrow flips (a black one goes).
    void Turn(int32_t ghostObject, int32_t flippedObject, Heading heading) {
        const double below = w_.y + kCell;
        if (CInstance* ghost = ksl::InstancePlace(f_.self, w_.x, below, ghostObject)) {
            const double gx = ksl::X(ghost), gy = ksl::Y(ghost);
            ksl::Destroy(ghost);
            if (flippedObject >= 0) ksl::Create(gx, gy, flippedObject);
        }
        w_.heading = heading;
    }

    void MoveDown() {
        const double below = w_.y + kCell;
        struct ArrowCase {
            int32_t ghost, flipped;
            Heading heading;
        };
        static constexpr ArrowCase kArrows[] = {
            {ksl::obj_ghost_arrow_left, ksl::obj_ghost_arrow_right, Heading::Left},
            {ksl::obj_ghost_arrow_right, ksl::obj_ghost_arrow_left, Heading::Right},
            {ksl::obj_ghost_arrow_black_left, -1, Heading::Left},
            {ksl::obj_ghost_arrow_black_right, -1, Heading::Right},
        };
        for (const ArrowCase& arrow : kArrows)
            if (Meets(w_.x, below, arrow.ghost)) {
                if (w_.powerCarried) SpendPower();
                else Turn(arrow.ghost, arrow.flipped, arrow.heading);
                return;
            }
        if (Meets(w_.x, below, ksl::obj_teleport)) {
            w_.teleported = true;
            return End();
        }
        if (Meets(w_.x, below, ksl::obj_block)) {
            if (w_.powerCarried) return SpendPower();
            // Only the first stone block met without power is scored; the walk goes on through it.
            if (cmp::Eq(w_.blockScore, 0)) {
                if (w_.pathChanged) w_.changedBeforeBlock = true;
                w_.blockScore = RestScore();
                if (cmp::Eq(w_.rowNow, 1) && !w_.pathChanged) w_.earlyBlock = true;
            }
            w_.y += kCell;
            return;
        }
        if (Meets(w_.x, below, ksl::obj_ball_main)) {
            if (!w_.pathChanged) return End();  // the ball rests on it
            return ScanColumn();
        }
        if (cmp::Gt(below, kLastFreeY)) {
            w_.endScore = 150;
            return End();
        }
        w_.y += kCell;
    }

    void MoveSide(double sign) {
        w_.x += sign * kCell;
        const double x = w_.x, y = w_.y;
        if (Meets(x, y, ksl::obj_block) || Meets(x, y, ksl::obj_ball_main) || MeetsGhostArrow(x, y)) return End();
        if (Meets(x, y, ksl::obj_teleport)) {
            w_.teleported = true;
            return End();
        }
        if (Meets(x, y + kCell, ksl::obj_ball_main)) return;  // rolls on over the ball below
        const bool offBoard = sign < 0 ? cmp::Lt(x, kBoardLeft) : cmp::Gt(x, ksl::Real(f_.Global(G::tiles_end_x)));
        if (offBoard) return End();
        w_.pathChanged = true;
        w_.heading = Heading::Down;
        if (cmp::Gt(w_.blockScore, 0)) {
            w_.sideStepsAfterBlock += 1;
            w_.blockScore = RestScore();  // the block score moves to the row where the ball turned down
        }
    }

    // The ball hit another after a turn: what lies below that ball decides.
    void ScanColumn() {
        bool blockFound = false;
        w_.scanScore = 0;
        for (int depth = 1;; ++depth) {
            const double y = w_.y + kCell * (depth + 1);
            if (blockFound && !Meets(w_.x, y, ksl::obj_ball_main)) w_.scanScore += 5;
            if (Meets(w_.x, y, ksl::obj_block)) {
                blockFound = true;
            } else if (MeetsGhostArrow(w_.x, y)) {
                if (blockFound) w_.scanScore += RestScore();
                return End();
            } else if (Meets(w_.x, y, ksl::obj_teleport)) {
                w_.teleported = true;
                return End();
            } else if (cmp::Gt(y, kLastFreeY)) {
                w_.scanScore = 150;
                return End();
            }
            if (depth + 1 > kScanDepthLimit) return End();
        }
    }

    ksl::Frame& f_;
    Walk& w_;
};

}  // namespace

void script_cpu_ai_logic(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kLogic, self, other);
    f.Line(1);
    Walk w;
    w.x = ksl::X(self);
    w.y = ksl::Y(self);
    w.powerCarried = ksl::Equal(ksl::Argument(argc, args, 0).v, 1);
    w.powerBonusGain = ksl::IRandom(15) + 15;
    f.Line(2);
    Simulation(f, w).Run();

    f.Line(3);
    const bool plain = !w.pathChanged && cmp::Eq(w.bonusScore, 0) && !w.earlyBlock;
    double end = w.endScore;
    if (cmp::Lt(end, 150)) {
        if (w.teleported) end = plain ? ksl::IRandom(10) + 5 : ksl::IRandom(15) + 100;
        else end = w.rowNow * 5 + 5;
    } else if (plain) {
        end = 2;  // a straight fall to the bottom with nothing on the way
    }
    if (!w.pathChanged) end -= 1;
    if (w.changedBeforeBlock) end += 2;
    if (cmp::Gt(w.sideStepsAfterBlock, 0)) end = std::floor(end / (w.earlyBlock ? 4 : 2));
    double total = end + w.bonusScore + w.blockScore + w.scanScore;
    if (w.earlyBlock) total = total * 2 + 0.1;

    f.Line(4);
    ksl::Set(f.Self(I::ai_check_x), w.x);
    ksl::Set(f.Self(I::ai_check_y), w.y);
    ksl::Set(f.Self(I::ai_direction), w.heading == Heading::Down   ? "MOVE_DOWN"
                                      : w.heading == Heading::Left ? "MOVE_LEFT"
                                                                   : "MOVE_RIGHT");
    ksl::Set(f.Self(I::ai_status), "AI_END");
    ksl::Set(f.Self(I::ai_bonus_score), w.bonusScore);
    ksl::Set(f.Self(I::ai_block_score), w.blockScore);
    ksl::Set(f.Self(I::ai_creator_total_value), total);
    if (result != nullptr) ksl::Set(*result, total);
}

std::span<const Binding> CpuLogicBindings() {
    static const Binding bindings[] = {Script(kLogic, script_cpu_ai_logic)};
    return bindings;
}

}  // namespace game
