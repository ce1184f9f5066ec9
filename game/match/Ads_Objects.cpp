// The advertising objects, through the functions of the game's advertising extension. They exist
// only where ads are enabled (the mobile system); where the extension is absent every call does
// nothing, so the interstitial is never "Ready" and the banner's size reads 0: the interstitial room
// then lasts a second, the in-game object gives up after six polls and the banner object waits.
#include "game/match/Match_Bindings.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;

// The ad units this game asks the extension for.
constexpr const char kInterstitialUnit[] = "swapem-interstitial";
constexpr const char kBannerUnit[] = "swapem-banner";

// The banner sizes tried after the first (4), in order; after the last the game has no banner.
double NextBannerSize(double rejected) {
    if (rejected == 1) return 3;
    if (rejected == 2) return 1;
    if (rejected == 3) return 6;
    return -1;
}

bool InterstitialReady(ksl::Frame& f) {
    const Value status = f.Call(Fn::GoogleMobileAds_InterstitialStatus);
    return ksl::Equal(status.v, "Ready");  // anything else, also a value that is not a text, is not ready
}

constinit ksl::Code kAdsLoadCreate{"ksl_Object_obj_ads_load_Create_0"};

void AdsLoadCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kAdsLoadCreate, self, other);
    f.Line(1);
    f.Call(Fn::GoogleMobileAds_Init, {kInterstitialUnit});
    f.Line(2);
    f.Call(Fn::GoogleMobileAds_LoadInterstitial);
}

constinit ksl::Code kBannerCreate{"ksl_Object_obj_ads_banner_Create_0"};

void BannerCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBannerCreate, self, other);
    f.Line(1);
    f.Call(Fn::GoogleMobileAds_AddBannerAt, {kBannerUnit, 4, -1, -1});
}

// Measures the banner once the extension reports a size, tries smaller sizes while it would take
// more than a fifth of the picture's height or the window's width, then places it centred on the
// lower edge of the 16:9 picture and shows it.
constinit ksl::Code kBannerStep{"ksl_Object_obj_ads_banner_Step_0"};

void BannerStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kBannerStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::ads_banner_initiated), 0)) {
        f.Line(2);
        ksl::Set(f.Global(G::ads_banner_width), f.Call(Fn::GoogleMobileAds_BannerGetWidth).Real());
        ksl::Set(f.Global(G::ads_banner_height), f.Call(Fn::GoogleMobileAds_BannerGetHeight).Real());
        f.Line(3);
        if (ksl::Equal(f.Global(G::ads_banner_width), 0) || ksl::Equal(f.Global(G::ads_banner_height), 0)) return;
        f.Line(4);
        const double ww = f.Call(Fn::window_get_width).Real(), wh = f.Call(Fn::window_get_height).Real();
        double gh = ww * 0.5625, yoff = 0;
        if (gh < wh) {
            yoff = (wh - gh) * 0.5;
        } else {
            gh = wh;
        }
        f.Line(9);
        const double width = ksl::Real(f.Global(G::ads_banner_width));
        const double height = ksl::Real(f.Global(G::ads_banner_height));
        if (gh / height < 5 || width > ww) {
            f.Line(10);
            f.Call(Fn::GoogleMobileAds_RemoveBanner);
            ksl::Set(f.Global(G::ads_banner_width), 0);
            ksl::Set(f.Global(G::ads_banner_height), 0);
            TypedValue& type = f.Global(G::ads_banner_type);
            ksl::Set(type, ksl::Real(type) + 1);
            f.Line(14);
            const double size = NextBannerSize(ksl::Real(type));
            if (size < 0)
                ksl::Destroy(f.self);
            else
                f.Call(Fn::GoogleMobileAds_AddBannerAt, {kBannerUnit, size, -1, -1});
            return;
        }
        f.Line(20);
        ksl::Set(f.Global(G::ads_banner_x), ww * 0.5 - width * 0.5);
        ksl::Set(f.Global(G::ads_banner_y), (gh - height) + yoff);
        ksl::Set(f.Global(G::ads_banner_initiated), 1);
        ksl::Set(f.Global(G::ads_banner_show_status), 1);
    } else if (ksl::Equal(f.Global(G::ads_banner_show_status), 1)) {
        f.Line(25);
        f.Call(ScriptByName("script_banner_show"));
        ksl::Destroy(f.self);
    }
}

// ---- the interstitial room: the loading text, the interstitial once ready, then the match ----

constinit ksl::Code kRoomCreate{"ksl_Object_obj_room_interstitial_control_Create_0"};

void RoomCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomCreate, self, other);
    f.Line(1);
    f.Set(V::alarm, 1, 0);
    f.Set(V::alarm, 10, 2);
    f.Line(3);
    ksl::Set(f.Self(I::str_loading),
             f.Call(Fn::ds_map_find_value, {Value::Of(f.Global(G::lang_ds_map)), "str_main_loading"}));
    f.Line(4);
    const Value music = Value::Of(f.Global(G::snd_music_index));
    if (f.Call(Fn::audio_is_playing, {music}).Real() != 0) f.Call(Fn::audio_stop_sound, {music});
}

constinit ksl::Code kRoomAlarm0{"ksl_Object_obj_room_interstitial_control_Alarm_0"};

void RoomAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomAlarm0, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::ads_enabled), 1) || !ksl::Equal(f.Global(G::ads_interstitial_shown), 0)) return;
    f.Line(2);
    if (InterstitialReady(f)) {
        f.Call(Fn::GoogleMobileAds_ShowInterstitial);
        ksl::Set(f.Global(G::ads_interstitial_shown), 1);
        f.Set(V::alarm, 5, 1);
    } else {
        f.Set(V::alarm, 1, 0);  // polled every step
    }
}

constinit ksl::Code kRoomAlarm1{"ksl_Object_obj_room_interstitial_control_Alarm_1"};

void RoomAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomAlarm1, self, other);
    f.Line(1);
    f.Call(Fn::room_goto, {ksl::room_game});
}

constinit ksl::Code kRoomAlarm2{"ksl_Object_obj_room_interstitial_control_Alarm_2"};

void RoomAlarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomAlarm2, self, other);
    f.Line(1);
    f.Set(V::alarm, (f.Get(V::room_speed).Real() - 10) / ksl::Real(f.Global(G::delta)), 1);
}

constinit ksl::Code kRoomStep{"ksl_Object_obj_room_interstitial_control_Step_0"};

void RoomStep(CInstance*, CInstance*) {}

constinit ksl::Code kRoomDraw{"ksl_Object_obj_room_interstitial_control_Draw_0"};

void RoomDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(4);
    f.Call(ScriptByName("draw_text_transformed_color_border"),
           {960, 540, Value::Of(f.Self(I::str_loading)), 0.9, 0.9, 0, ksl::c_white, ksl::c_white, ksl::c_white,
            ksl::c_white, 1, 0, 2});
}

// ---- obj_ads_show_ingame: at a match's or a round's start, while none was shown since the menu ----

constinit ksl::Code kInGameCreate{"ksl_Object_obj_ads_show_ingame_Create_0"};

void InGameCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kInGameCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::attempt_counter), 5);
    f.Line(2);
    if (ksl::Equal(f.Global(G::ads_enabled), 1))
        f.Set(V::alarm, 1, 0);
    else
        ksl::Destroy(f.self);
}

constinit ksl::Code kInGameAlarm0{"ksl_Object_obj_ads_show_ingame_Alarm_0"};

void InGameAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kInGameAlarm0, self, other);
    f.Line(1);
    if (InterstitialReady(f)) {
        f.Call(Fn::GoogleMobileAds_ShowInterstitial);
        ksl::Set(f.Global(G::ads_interstitial_shown), 1);
        f.Set(V::alarm, f.Get(V::room_speed), 1);
        return;
    }
    f.Line(6);
    TypedValue& attempts = f.Self(I::attempt_counter);
    if (ksl::Greater(attempts, 0)) {
        f.Set(V::alarm, 1, 0);
        ksl::Set(attempts, ksl::Real(attempts) - 1);
    } else {
        ksl::Destroy(f.self);
    }
}

constinit ksl::Code kInGameAlarm1{"ksl_Object_obj_ads_show_ingame_Alarm_1"};

void InGameAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kInGameAlarm1, self, other);
    f.Line(1);
    ksl::Destroy(f.self);
}

}  // namespace

std::span<const Binding> AdsObjectBindings() {
    static const Binding rows[] = {
        Handler(kAdsLoadCreate, &AdsLoadCreate),
        Handler(kBannerCreate, &BannerCreate),
        Handler(kBannerStep, &BannerStep),
        Handler(kRoomCreate, &RoomCreate),
        Handler(kRoomAlarm0, &RoomAlarm0),
        Handler(kRoomAlarm1, &RoomAlarm1),
        Handler(kRoomAlarm2, &RoomAlarm2),
        Handler(kRoomStep, &RoomStep),
        Handler(kRoomDraw, &RoomDraw),
        Handler(kInGameCreate, &InGameCreate),
        Handler(kInGameAlarm0, &InGameAlarm0),
        Handler(kInGameAlarm1, &InGameAlarm1),
    };
    return rows;
}

}  // namespace game
