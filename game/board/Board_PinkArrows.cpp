// Pink arrows: arrows drawn at random turn pink when nothing stands on the cell above them, no top
// metal block two cells above and no arrow on their upper diagonals; the "ext" form keeps the
// arrows it turns pink apart, marking them while it runs. Between rounds about half of the arrows
// without a ball above them flip their direction.
#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
// Each Code serves twice, in the Frame its script opens and in its row of PinkArrowBindings.
constinit ksl::Code kPinkExt{"ksl_Script_script_arrows_to_pink_ext"};
constinit ksl::Code kPink{"ksl_Script_script_arrows_to_pink"};
constinit ksl::Code kDirections{"ksl_Script_script_change_random_arrow_directions"};

using ksl::I;

// Draws an arrow, every arrow equally likely (pink ones too), into self's random_id: null for none.
CInstance* DrawArrow(ksl::Frame& f) {
    // The draw includes its upper bound, so 40 arrows give the indices 0 to 39.
    const double n = ksl::IRandom(ksl::InstanceNumber(f, ksl::obj_arrow) - 1);
    const double id = ksl::InstanceFind(f, ksl::obj_arrow, n);
    ksl::Set(f.Self(I::random_id), id);
    return ksl::InstanceById(id);
}

// A cell is 56 wide: for an arrow at (280, 336) the empty point is (280, 280), the block is looked
// for at (280, 224) and the arrows at (224, 280) and (336, 280). An arrow already pink fails on
// arrow_variable, so none is counted twice.
bool Qualifies(ksl::Frame& f, CInstance* arrow) {
    if (arrow == nullptr || !ksl::Equal(ksl::Var(arrow, I::arrow_variable), 0)) return false;
    const double x = ksl::X(arrow), y = ksl::Y(arrow);
    return ksl::PositionEmpty(f, x, y - 56) && !ksl::PlaceMeeting(f, x, y - 112, ksl::obj_top_metal_block) &&
           !ksl::PlaceMeeting(f, x - 56, y - 56, ksl::obj_arrow) && !ksl::PlaceMeeting(f, x + 56, y - 56, ksl::obj_arrow);
}

// The arrow's Step then raises alpha towards 1, so a start of 0 fades the pink in and a start of 1
// shows it at once.
void TurnPink(CInstance* arrow, const ksl::Value& alpha) {
    ksl::Set(ksl::Var(arrow, I::arrow_variable), 1);
    ksl::Set(ksl::Var(arrow, I::arrow_variable_alpha), alpha);
}

// Must run on both ways out of the ext script: a marker left behind would count as a neighbour in
// its next run.
void DestroyMarkers(ksl::Frame& f) {
    ksl::With(f, ksl::obj_flag_pink_arrow, [&] { ksl::Destroy(f.self); });
}

}  // namespace

void script_arrows_to_pink_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPinkExt, self, other);
    f.Line(1);
    const double count = ksl::Argument(argc, args, 0).Real();
    const ksl::Value alpha = ksl::Argument(argc, args, 1);
    TypedValue& distance = f.Self(I::gen_dist_min);
    TypedValue& failures = f.Self(I::gen_dist_i);
    // Set once per call, not per arrow: a spacing relaxed for one arrow stays relaxed for the
    // later ones.
    ksl::Set(distance, 400);
    ksl::Set(failures, 0);
    double placed = 0, attempts = 0;
    f.Line(2);
    while (placed < count) {
        for (bool done = false; !done;) {
            CInstance* arrow = DrawArrow(f);
            if (Qualifies(f, arrow)) {
                const double x = ksl::X(arrow), y = ksl::Y(arrow);
                // The first arrow has no marker to keep away from.
                bool farEnough = placed == 0;
                if (!farEnough) {
                    CInstance* marker = ksl::InstanceById(ksl::InstanceNearest(f, x, y, ksl::obj_flag_pink_arrow));
                    farEnough = marker == nullptr ||
                                ksl::PointDistance(f, x, y, ksl::X(marker), ksl::Y(marker)) >= ksl::Real(distance);
                }
                if (farEnough) {
                    TurnPink(arrow, alpha);
                    done = true;
                    attempts = 0;
                    if (placed != 0) ksl::Set(failures, 0);
                    ++placed;
                    ksl::Create(x, y, ksl::obj_flag_pink_arrow);
                } else {
                    ksl::Set(failures, ksl::Real(failures) + 1);
                    // Only arrows that qualify but stand too near count here. Each 500 of them
                    // take 25 off the spacing, 400 to 375 and so on; after 16 cuts it is 0, which
                    // every distance meets.
                    if (ksl::Equal(failures, 500)) {
                        ksl::Set(distance, ksl::Real(distance) > 0 ? ksl::Real(distance) - 25 : 0);
                        ksl::Set(failures, 0);
                    }
                }
            }
            // Counts all draws since the last arrow turned pink, unqualified ones too, and ends
            // the call when the board cannot supply enough arrows. Those already pink stay pink.
            if (++attempts > 30000) {
                f.Line(3);
                DestroyMarkers(f);
                return;
            }
        }
    }
    f.Line(4);
    DestroyMarkers(f);
}

void script_arrows_to_pink(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPink, self, other);
    f.Line(1);
    const double count = ksl::Argument(argc, args, 0).Real();
    const ksl::Value alpha = ksl::Argument(argc, args, 1);
    TypedValue& i = f.Self(I::i);
    double attempts = 0;
    f.Line(2);
    for (ksl::Set(i, 0); ksl::Less(i, count); ksl::Set(i, ksl::Real(i) + 1)) {
        for (bool done = false; !done;) {
            CInstance* arrow = DrawArrow(f);
            if (Qualifies(f, arrow)) {
                TurnPink(arrow, alpha);
                done = true;
                attempts = 0;
            }
            // Giving up skips one arrow of the count, not the whole call. attempts then stays
            // above 1000, so each further arrow gets a single draw until one qualifies and resets
            // it.
            if (++attempts > 1000) done = true;
        }
    }
}

void script_change_random_arrow_directions(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDirections, self, other);
    f.Line(1);
    ksl::With(f, ksl::obj_arrow, [&] {
        // Inside With, f.self is the arrow, so the test uses its own mask, and return only moves
        // on to the next arrow.
        if (ksl::PlaceMeeting(f, ksl::X(f.self), ksl::Y(f.self) - 56, ksl::obj_ball_main)) return;
        TypedValue& chance = f.Self(I::arrow_variable_chance);
        ksl::Set(chance, ksl::IRandom(1));
        // This is only a request: the arrow's Step reverses the direction and clears the flag.
        if (ksl::Equal(chance, 1)) ksl::Set(f.Self(I::arrow_change_state), 1);
    });
}

std::span<const Binding> PinkArrowBindings() {
    static const Binding bindings[] = {Script(kPinkExt, script_arrows_to_pink_ext), Script(kPink, script_arrows_to_pink),
                                       Script(kDirections, script_change_random_arrow_directions)};
    return bindings;
}

}  // namespace game
