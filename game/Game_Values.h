// The game's named values as its variables hold them. The runtime keeps each as the exact text of
// its table (saved games and the debugger show those texts); the code names them through the enums.
//
//   if (Holds(f.Global(G::current_turn), TurnColour::Green)) Store(f.Self(I::ball_color), TurnColour::Green);
#pragma once

#include <cstddef>

#include "game/ksl/Ksl_Value.h"

namespace game {

// A value and its text; each table lists its enum's values in order.
template <class E>
struct Named {
    E value;
    const char* text;
};

template <class E, std::size_t N>
constexpr bool InEnumOrder(const Named<E> (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].value) != i) return false;
    return true;
}

// Whose turn it is, the colour of a ball, a player figure, a power bar.
enum class TurnColour { Green, Red };
inline constexpr Named<TurnColour> kTurnColourTexts[] = {
    {TurnColour::Green, "GREEN"},
    {TurnColour::Red, "RED"},
};
static_assert(InEnumOrder(kTurnColourTexts));
constexpr const char* TextOf(TurnColour value) { return kTurnColourTexts[static_cast<int>(value)].text; }

// Who plays a side: the opponent chosen in the menu, the player of the current turn.
enum class Player { Human, Cpu };
inline constexpr Named<Player> kPlayerTexts[] = {
    {Player::Human, "HUMAN"},
    {Player::Cpu, "CPU"},
};
static_assert(InEnumOrder(kPlayerTexts));
constexpr const char* TextOf(Player value) { return kPlayerTexts[static_cast<int>(value)].text; }

// The states of a match (`game_status` and `game_status_next`); the titles over the board are states
// of their own.
enum class MatchState {
    BallsFalling,
    BallsFallingProcessing,
    BallsFallingProcessingRepeat,
    BallsFallingProcessingWaiting,
    BallsToBonuses,
    BallsToBonusesProcessing,
    Blank,
    ChoosingBall,
    ChoosingBallWaiting,
    CpuPlay,
    DecideFirstMove,
    DecideFirstMoveAnimation,
    EndContinues,
    GameOverBegin,
    GameOverScreenshot,
    GameOverWaiting,
    LevelIsOver,
    NewRoundBeginNext,
    NextRoundBegin,
    NextRoundBeginDelayed,
    NextRoundBeginDelayedWaiting,
    Play,
    PlayDelayed,
    PlayDelayedWaiting,
    PreChoosingBall,
    PreDecideFirstMove,
    PreSelectingBall,
    RemoveBlocks,
    RemoveBlocksBegin,
    RemoveBlocksProcessing,
    SelectingBall,
    SelectingBallEnd,
    SelectingBallWaiting,
    TitleBlueCannot,
    TitleBlueMovesFirst,
    TitleDecideFirstMove,
    TitleDecideFirstMoveAnimation,
    TitleGameIsOver,
    TitleLevel1Over,
    TitleLevel2Over,
    TitleNoMoreMoves,
    TitleRedCannot,
    TitleRedMovesFirst,
    TitleRemoveBlocks,
    TitleRoundThreeGreen,
    TitleRoundThreeRed,
    TitleRoundTwoGreen,
    TitleRoundTwoRed,
    WhoMovesFirst,
};
inline constexpr Named<MatchState> kMatchStateTexts[] = {
    {MatchState::BallsFalling, "BALLS_FALLING"},
    {MatchState::BallsFallingProcessing, "BALLS_FALLING_PROCESSING"},
    {MatchState::BallsFallingProcessingRepeat, "BALLS_FALLING_PROCESSING_REPEAT"},
    {MatchState::BallsFallingProcessingWaiting, "BALLS_FALLING_PROCESSING_WAITING"},
    {MatchState::BallsToBonuses, "BALLS_TO_BONUSES"},
    {MatchState::BallsToBonusesProcessing, "BALLS_TO_BONUSES_PROCESSING"},
    {MatchState::Blank, "BLANK"},
    {MatchState::ChoosingBall, "CHOOSING_BALL"},
    {MatchState::ChoosingBallWaiting, "CHOOSING_BALL_WAITING"},
    {MatchState::CpuPlay, "CPU_PLAY"},
    {MatchState::DecideFirstMove, "DECIDE_FIRST_MOVE"},
    {MatchState::DecideFirstMoveAnimation, "DECIDE_FIRST_MOVE_ANIMATION"},
    {MatchState::EndContinues, "END_CONTINUES"},
    {MatchState::GameOverBegin, "GAME_OVER_BEGIN"},
    {MatchState::GameOverScreenshot, "GAME_OVER_SCREENSHOT"},
    {MatchState::GameOverWaiting, "GAME_OVER_WAITING"},
    {MatchState::LevelIsOver, "LEVEL_IS_OVER"},
    {MatchState::NewRoundBeginNext, "NEW_ROUND_BEGIN_NEXT"},
    {MatchState::NextRoundBegin, "NEXT_ROUND_BEGIN"},
    {MatchState::NextRoundBeginDelayed, "NEXT_ROUND_BEGIN_DELAYED"},
    {MatchState::NextRoundBeginDelayedWaiting, "NEXT_ROUND_BEGIN_DELAYED_WAITING"},
    {MatchState::Play, "PLAY"},
    {MatchState::PlayDelayed, "PLAY_DELAYED"},
    {MatchState::PlayDelayedWaiting, "PLAY_DELAYED_WAITING"},
    {MatchState::PreChoosingBall, "PRE_CHOOSING_BALL"},
    {MatchState::PreDecideFirstMove, "PRE_DECIDE_FIRST_MOVE"},
    {MatchState::PreSelectingBall, "PRE_SELECTING_BALL"},
    {MatchState::RemoveBlocks, "REMOVE_BLOCKS"},
    {MatchState::RemoveBlocksBegin, "REMOVE_BLOCKS_BEGIN"},
    {MatchState::RemoveBlocksProcessing, "REMOVE_BLOCKS_PROCESSING"},
    {MatchState::SelectingBall, "SELECTING_BALL"},
    {MatchState::SelectingBallEnd, "SELECTING_BALL_END"},
    {MatchState::SelectingBallWaiting, "SELECTING_BALL_WAITING"},
    {MatchState::TitleBlueCannot, "TITLE_BLUE_CANNOT"},
    {MatchState::TitleBlueMovesFirst, "TITLE_BLUE_MOVES_FIRST"},
    {MatchState::TitleDecideFirstMove, "TITLE_DECIDE_FIRST_MOVE"},
    {MatchState::TitleDecideFirstMoveAnimation, "TITLE_DECIDE_FIRST_MOVE_ANIMATION"},
    {MatchState::TitleGameIsOver, "TITLE_GAME_IS_OVER"},
    {MatchState::TitleLevel1Over, "TITLE_LEVEL1_OVER"},
    {MatchState::TitleLevel2Over, "TITLE_LEVEL2_OVER"},
    {MatchState::TitleNoMoreMoves, "TITLE_NO_MORE_MOVES"},
    {MatchState::TitleRedCannot, "TITLE_RED_CANNOT"},
    {MatchState::TitleRedMovesFirst, "TITLE_RED_MOVES_FIRST"},
    {MatchState::TitleRemoveBlocks, "TITLE_REMOVE_BLOCKS"},
    {MatchState::TitleRoundThreeGreen, "TITLE_ROUND_THREE_GREEN"},
    {MatchState::TitleRoundThreeRed, "TITLE_ROUND_THREE_RED"},
    {MatchState::TitleRoundTwoGreen, "TITLE_ROUND_TWO_GREEN"},
    {MatchState::TitleRoundTwoRed, "TITLE_ROUND_TWO_RED"},
    {MatchState::WhoMovesFirst, "WHO_MOVES_FIRST"},
};
static_assert(InEnumOrder(kMatchStateTexts));
constexpr const char* TextOf(MatchState value) { return kMatchStateTexts[static_cast<int>(value)].text; }

// The computer opponent's progress through its turn (`cpu_status`; empty before its first).
enum class CpuStatus { Ready, Think, Completed, End };
inline constexpr Named<CpuStatus> kCpuStatusTexts[] = {
    {CpuStatus::Ready, "READY"},
    {CpuStatus::Think, "THINK"},
    {CpuStatus::Completed, "COMPLETED"},
    {CpuStatus::End, "END"},
};
static_assert(InEnumOrder(kCpuStatusTexts));
constexpr const char* TextOf(CpuStatus value) { return kCpuStatusTexts[static_cast<int>(value)].text; }

// The check of the creators left to the side to move (`turns_check_status`).
enum class TurnsCheck { Inactive, Begin, End };
inline constexpr Named<TurnsCheck> kTurnsCheckTexts[] = {
    {TurnsCheck::Inactive, "INACTIVE"},
    {TurnsCheck::Begin, "BEGIN"},
    {TurnsCheck::End, "END"},
};
static_assert(InEnumOrder(kTurnsCheckTexts));
constexpr const char* TextOf(TurnsCheck value) { return kTurnsCheckTexts[static_cast<int>(value)].text; }

// The screen the main menu shows (`game_menu_mode`, global and the controller's own; empty before
// the first).
enum class MenuState {
    MainMenu,
    Settings,
    ExitConfirm,
    QuickGameSettings,
    TournamentGameSettings,
    DirectQuickGameSettings,
    DirectTournamentGameSettings,
};
inline constexpr Named<MenuState> kMenuStateTexts[] = {
    {MenuState::MainMenu, "MAIN_MENU"},
    {MenuState::Settings, "SETTINGS"},
    {MenuState::ExitConfirm, "EXIT_CONFIRM"},
    {MenuState::QuickGameSettings, "QUICK_GAME_SETTINGS"},
    {MenuState::TournamentGameSettings, "TOURNAMENT_GAME_SETTINGS"},
    {MenuState::DirectQuickGameSettings, "DIRECT_QUICK_GAME_SETTINGS"},
    {MenuState::DirectTournamentGameSettings, "DIRECT_TOURNAMENT_GAME_SETTINGS"},
};
static_assert(InEnumOrder(kMenuStateTexts));
constexpr const char* TextOf(MenuState value) { return kMenuStateTexts[static_cast<int>(value)].text; }

// What a ball in play is doing (`ball_state`).
enum class BallState {
    Down,
    Stop,
    StepSide,
    EndMove,
    BallWins,
    TeleportBegin,
    Teleport,
    TeleportBallDestroy,
};
inline constexpr Named<BallState> kBallStateTexts[] = {
    {BallState::Down, "DOWN"},
    {BallState::Stop, "STOP"},
    {BallState::StepSide, "STEP_SIDE"},
    {BallState::EndMove, "END_MOVE"},
    {BallState::BallWins, "BALL_WINS"},
    {BallState::TeleportBegin, "TELEPORT_BEGIN"},
    {BallState::Teleport, "TELEPORT"},
    {BallState::TeleportBallDestroy, "TELEPORT_BALL_DESTROY"},
};
static_assert(InEnumOrder(kBallStateTexts));
constexpr const char* TextOf(BallState value) { return kBallStateTexts[static_cast<int>(value)].text; }

// How many balls a side plays (`game_balls_mode`).
enum class BallsMode { Half, Full };
inline constexpr Named<BallsMode> kBallsModeTexts[] = {
    {BallsMode::Half, "HALF"},
    {BallsMode::Full, "FULL"},
};
static_assert(InEnumOrder(kBallsModeTexts));
constexpr const char* TextOf(BallsMode value) { return kBallsModeTexts[static_cast<int>(value)].text; }

// The length of a tournament (`game_mode`).
enum class MatchLength { Short, Medium, Long };
inline constexpr Named<MatchLength> kMatchLengthTexts[] = {
    {MatchLength::Short, "SHORT"},
    {MatchLength::Medium, "MEDIUM"},
    {MatchLength::Long, "LONG"},
};
static_assert(InEnumOrder(kMatchLengthTexts));
constexpr const char* TextOf(MatchLength value) { return kMatchLengthTexts[static_cast<int>(value)].text; }

// A top metal block's life (`block_status`).
enum class BlockStatus { New, Normal, Destroy };
inline constexpr Named<BlockStatus> kBlockStatusTexts[] = {
    {BlockStatus::New, "NEW"},
    {BlockStatus::Normal, "NORMAL"},
    {BlockStatus::Destroy, "DESTROY"},
};
static_assert(InEnumOrder(kBlockStatusTexts));
constexpr const char* TextOf(BlockStatus value) { return kBlockStatusTexts[static_cast<int>(value)].text; }

// The intro screen's progress (`game_intro_state`).
enum class IntroState {
    Begin,
    TitleAppearing,
    TitleMoving,
    TitleArrived,
    LinkCreated,
    LinkVisible,
    LinkDisappearing,
    GoingToMenu,
};
inline constexpr Named<IntroState> kIntroStateTexts[] = {
    {IntroState::Begin, "BEGIN"},
    {IntroState::TitleAppearing, "TITLE_APPEARING"},
    {IntroState::TitleMoving, "TITLE_MOVING"},
    {IntroState::TitleArrived, "TITLE_ARRIVED"},
    {IntroState::LinkCreated, "LINK_CREATED"},
    {IntroState::LinkVisible, "LINK_VISIBLE"},
    {IntroState::LinkDisappearing, "LINK_DISAPPEARING"},
    {IntroState::GoingToMenu, "GOING_TO_MENU"},
};
static_assert(InEnumOrder(kIntroStateTexts));
constexpr const char* TextOf(IntroState value) { return kIntroStateTexts[static_cast<int>(value)].text; }

// What a player figure's body shows (`sprite_mode`; empty in `prev_sprite_mode` before the first).
enum class FigureMode { Stand, Run, Push };
inline constexpr Named<FigureMode> kFigureModeTexts[] = {
    {FigureMode::Stand, "STAND"},
    {FigureMode::Run, "RUN"},
    {FigureMode::Push, "PUSH"},
};
static_assert(InEnumOrder(kFigureModeTexts));
constexpr const char* TextOf(FigureMode value) { return kFigureModeTexts[static_cast<int>(value)].text; }

// True when the slot holds the value's text (false for anything that is not a string).
template <class E>
bool Holds(const TypedValue& slot, E value) {
    return ksl::Equal(slot, TextOf(value));
}
template <class E>
void Store(TypedValue& slot, E value) {
    ksl::Set(slot, TextOf(value));
}

}  // namespace game
