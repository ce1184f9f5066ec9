// Text with a dark edge on every side of its letters: the text drawn in the edge colour at the eight
// offsets of a ring (one ring, or rings from d down to above 0), then the face on top. None of them
// puts the drawing colour back: afterwards it is the edge or the face colour, which callers rely on
// setting themselves.
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_Value.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kBorder{"ksl_Script_draw_text_transformed_color_border"};
constinit ksl::Code kExtBorder{"ksl_Script_draw_text_ext_transformed_color_border"};
constinit ksl::Code kExtBorder2{"ksl_Script_draw_text_ext_transformed_color_border2"};
constinit ksl::Code kOutline{"ksl_Script_draw_text_transformed_outline"};
constinit ksl::Code kOutline2{"ksl_Script_draw_text_transformed_outline2"};
constinit ksl::Code kOutlineExt{"ksl_Script_draw_text_outline_ext"};

using ksl::Fn;
using Args = TypedValue**;

// The ring's offsets in their drawing order, in units of its distance (y grows downward).
constexpr int kRing[8][2] = {{1, 1}, {-1, -1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}, {-1, 1}, {1, -1}};

ksl::Value Arg(int32_t argc, Args args, int32_t i) { return ksl::Argument(argc, args, i); }

// The runtime's comparisons with 0, within its epsilon.
bool Above0(double d) { return ksl::Greater(TypedValue_FromReal(d), 0); }
bool Below0(double d) { return ksl::Less(TypedValue_FromReal(d), 0); }

// One ring at distance d with draw_text_transformed (text, scales and angle from the arguments).
void TransformedRing(ksl::Frame& f, int32_t argc, Args args, double d) {
    const double x = Arg(argc, args, 0).Real(), y = Arg(argc, args, 1).Real();
    const ksl::Value text = Arg(argc, args, 2);
    for (const auto& o : kRing)
        f.Call(Fn::draw_text_transformed, {x + o[0] * d, y + o[1] * d, text, Arg(argc, args, 3),
                                           Arg(argc, args, 4), Arg(argc, args, 5)});
}

// Rings at d, d - 1, ... while the distance is above 0.
void TransformedRings(ksl::Frame& f, int32_t argc, Args args, double d) {
    for (double e = d; Above0(e); e -= 1) TransformedRing(f, argc, args, e);
}

// The face of the ext members: all thirteen arguments as given.
void ExtFace(ksl::Frame& f, int32_t argc, Args args) {
    f.Call(Fn::draw_text_ext_transformed_color,
           {Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3), Arg(argc, args, 4),
            Arg(argc, args, 5), Arg(argc, args, 6), Arg(argc, args, 7), Arg(argc, args, 8), Arg(argc, args, 9),
            Arg(argc, args, 10), Arg(argc, args, 11), Arg(argc, args, 12)});
}

// The ext members read (x, y, text, sep, w, xscale, yscale, angle, ...); their rings are unwrapped,
// so they take (x, y, text, xscale, yscale, angle) out of it.
void ExtRing(ksl::Frame& f, int32_t argc, Args args, double d) {
    const double x = Arg(argc, args, 0).Real(), y = Arg(argc, args, 1).Real();
    const ksl::Value text = Arg(argc, args, 2);
    for (const auto& o : kRing)
        f.Call(Fn::draw_text_transformed, {x + o[0] * d, y + o[1] * d, text, Arg(argc, args, 5),
                                           Arg(argc, args, 6), Arg(argc, args, 7)});
}

void OutlineFace(ksl::Frame& f, int32_t argc, Args args) {
    f.Call(Fn::draw_set_colour, {Arg(argc, args, 6)});
    f.Call(Fn::draw_text_transformed, {Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2),
                                       Arg(argc, args, 3), Arg(argc, args, 4), Arg(argc, args, 5)});
}

}  // namespace

// x, y, text, xscale, yscale, angle, c1, c2, c3, c4, alpha, edge colour, d
void draw_text_transformed_color_border(CInstance* self, CInstance* other, TypedValue*, int32_t argc, Args args) {
    ksl::Frame f(kBorder, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_colour, {Arg(argc, args, 11)});
    f.Line(2);
    TransformedRing(f, argc, args, Arg(argc, args, 12).Real());
    f.Line(10);
    f.Call(Fn::draw_text_transformed_colour,
           {Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3), Arg(argc, args, 4),
            Arg(argc, args, 5), Arg(argc, args, 6), Arg(argc, args, 7), Arg(argc, args, 8), Arg(argc, args, 9),
            Arg(argc, args, 10)});
}

// x, y, text, sep, w, xscale, yscale, angle, c1, c2, c3, c4, alpha, edge colour, d
void draw_text_ext_transformed_color_border(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                            Args args) {
    ksl::Frame f(kExtBorder, self, other);
    f.Line(1);
    const ksl::Value d = Arg(argc, args, 14);
    if (Above0(d.Real())) {
        f.Line(2);
        f.Call(Fn::draw_set_colour, {Arg(argc, args, 13)});
        f.Line(3);
        for (double e = d.Real(); Above0(e); e -= 1) ExtRing(f, argc, args, e);
    }
    f.Line(14);
    ExtFace(f, argc, args);
}

void draw_text_ext_transformed_color_border2(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                             Args args) {
    ksl::Frame f(kExtBorder2, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_colour, {Arg(argc, args, 13)});
    f.Line(2);
    ExtRing(f, argc, args, Arg(argc, args, 14).Real());
    f.Line(10);
    ExtFace(f, argc, args);
}

// x, y, text, xscale, yscale, angle, face colour, edge colour, d
void draw_text_transformed_outline(CInstance* self, CInstance* other, TypedValue*, int32_t argc, Args args) {
    ksl::Frame f(kOutline, self, other);
    f.Line(1);
    const ksl::Value d = Arg(argc, args, 8);
    if (Above0(d.Real())) {
        f.Line(2);
        f.Call(Fn::draw_set_colour, {Arg(argc, args, 7)});
        f.Line(3);
        TransformedRings(f, argc, args, d.Real());
    }
    f.Line(14);
    OutlineFace(f, argc, args);
}

void draw_text_transformed_outline2(CInstance* self, CInstance* other, TypedValue*, int32_t argc, Args args) {
    ksl::Frame f(kOutline2, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_colour, {Arg(argc, args, 7)});
    f.Line(2);
    TransformedRing(f, argc, args, Arg(argc, args, 8).Real());
    f.Line(10);
    OutlineFace(f, argc, args);
}

// text, x, y, face colour, edge colour, width: rings at 1, 2, ... up to the width, unscaled.
void draw_text_outline_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, Args args) {
    ksl::Frame f(kOutlineExt, self, other);
    const ksl::Value text = Arg(argc, args, 0);
    const double x = Arg(argc, args, 1).Real(), y = Arg(argc, args, 2).Real();
    const ksl::Value width = Arg(argc, args, 5);
    f.Line(1);
    if (Above0(width.Real())) {
        f.Line(2);
        f.Call(Fn::draw_set_colour, {Arg(argc, args, 4)});
        f.Line(3);
        // i <= width within the epsilon: width - i is not below minus the epsilon.
        for (double i = 1; !Below0(width.Real() - i); i += 1)
            for (const auto& o : kRing) f.Call(Fn::draw_text, {x + o[0] * i, y + o[1] * i, text});
    }
    f.Line(14);
    f.Call(Fn::draw_set_colour, {Arg(argc, args, 3)});
    f.Line(15);
    f.Call(Fn::draw_text, {x, y, text});
}

std::span<const Binding> TextOutlineBindings() {
    static const Binding bindings[] = {
        Script(kBorder, draw_text_transformed_color_border),
        Script(kExtBorder, draw_text_ext_transformed_color_border),
        Script(kExtBorder2, draw_text_ext_transformed_color_border2),
        Script(kOutline, draw_text_transformed_outline),
        Script(kOutline2, draw_text_transformed_outline2),
        Script(kOutlineExt, draw_text_outline_ext),
    };
    return bindings;
}

}  // namespace game
