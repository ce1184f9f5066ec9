/*
 * Answers the script's achievement calls on a platform without an achievement service: the
 * handlers read or check their arguments and at most set a number as the result. Posts, increments
 * and scores go through one shared check, AchievementPostFits, which also asks the queue's side
 * whether a service is available. The table at the end ties each script name to its handler, and
 * several names share one, so a change to a handler can reach more than one function.
 */
#include "services/Function_Achievement.h"

#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "services/Achievement_Queue.h"

namespace {

// A post, an increment or a score: two arguments, a name and a real. Only an
// available service is handed the request; there is none on this platform.
bool AchievementPostFits(TypedValue& result, int argc, TypedValue* args) {
    // Set before the checks, so each way out, including both errors, leaves 0 as the result.
    Builtin_SetReal(result, 0);
    // The count must be tested before args[0] and args[1] are touched; the rows of these functions
    // carry CHECKS_ITS_COUNT, so the test is made here.
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
        return false;
    }
    // The kinds are compared strictly: a value held as VALUE_INT32 or VALUE_INT64 is refused just
    // like a string.
    if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL) {
        Error_Report("Illegal argument type", false);
        return false;
    }
    return Achievement_IsAvailable();
}

// Also serves achievement_increment. The result is already 0 from the check.
BUILTIN_DEFINITION(achievement_post) {
    if (!AchievementPostFits(result, argc, args)) return;
    QBGetFloat(args, 1);
    QBGetString(args, 0);
}

// Differs from achievement_post in reading the value as a 32-bit integer instead of a float.
BUILTIN_DEFINITION(achievement_post_score) {
    if (!AchievementPostFits(result, argc, args)) return;
    QBGetInt32(args, 1);
    QBGetString(args, 0);
}

BUILTIN_DEFINITION(achievement_available) { Builtin_SetReal(result, Achievement_IsAvailable() ? 1 : 0); }

BUILTIN_DEFINITION(achievement_event) {
    Builtin_SetReal(result, 0);
    rel_csol->Output("Calling F_Quib_AchievementEvent\n");
    QBGetString(args, 0);
}

// Leaves the result as the caller prepared it, while achievement_zero stores a real 0.
BUILTIN_DEFINITION(achievement_nothing) {}
BUILTIN_DEFINITION(achievement_zero) { Builtin_SetReal(result, 0); }

// The number comes first and the text second, the reverse of the post functions.
BUILTIN_DEFINITION(achievement_show) {
    QBGetInt32(args, 0);
    QBGetString(args, 1);
}

BUILTIN_DEFINITION(achievement_load_leaderboard) {
    Builtin_SetReal(result, 0);
    QBGetString(args, 0);
    // Arguments 1 to 3 are numbers after the name in 0, hence the 4 in this function's row.
    for (int i = 1; i < 4; ++i) QBGetInt32(args, i);
}

BUILTIN_DEFINITION(achievement_get_pic) { QBGetString(args, 0); }

BUILTIN_DEFINITION(achievement_get_info) {
    Builtin_SetReal(result, 0);
    QBGetString(args, 0);
}

BUILTIN_DEFINITION(achievement_send_challenge) {
    Builtin_SetReal(result, 0);
    QBGetString(args, 0);
    QBGetString(args, 1);
    QBGetInt32(args, 2);
    QBGetInt32(args, 3);
    QBGetString(args, 4);
}

BUILTIN_DEFINITION(achievement_show_challenge_notifications) {
    for (int i = 0; i < 3; ++i) QBGetInt32(args, i);
}

}  // namespace

void Services_AddAchievementFunctions() {
    // The first number of a row is the argument count. Handlers without CHECKS_ITS_COUNT index
    // args without looking at argc, so the count and the indices must change together.
    static constexpr BuiltinRow kRows[] = {
        {"Quib_LoginAchievements", F_achievement_nothing, 0, 0},
        {"achievement_login", F_achievement_nothing, 0, 0},
        {"Quib_LogoutAchievements", F_achievement_nothing, 0, 0},
        {"achievement_logout", F_achievement_nothing, 0, 0},
        {"Quib_PostAchievement", F_achievement_post, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"achievement_post", F_achievement_post, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"Quib_PostScore", F_achievement_post_score, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"achievement_post_score", F_achievement_post_score, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"Quib_AchievementsAvailable", F_achievement_available, 0, 0},
        {"achievement_available", F_achievement_available, 0, 0},
        {"achievement_increment", F_achievement_post, 2, 0, false, false, CHECKS_ITS_COUNT},
        {"achievement_event", F_achievement_event, 1, 0},
        {"achievement_reset", F_achievement_nothing, 0, 0},
        {"achievement_show_achievements", F_achievement_nothing, 0, 0},
        {"achievement_show_leaderboards", F_achievement_nothing, 0, 0},
        {"achievement_load_friends", F_achievement_nothing, 0, 0},
        {"achievement_get_challenges", F_achievement_nothing, 0, 0},
        {"achievement_show", F_achievement_show, 2, 0},
        {"achievement_load_leaderboard", F_achievement_load_leaderboard, 4, 0},
        {"achievement_get_pic", F_achievement_get_pic, 1, 0},
        {"achievement_get_info", F_achievement_get_info, 1, 0},
        {"achievement_load_progress", F_achievement_zero, 0, 0},
        {"achievement_send_challenge", F_achievement_send_challenge, 5, 0},
        {"achievement_show_challenge_notifications", F_achievement_show_challenge_notifications, 3, 0},
    };
    Function_AddTable(kRows);
}
