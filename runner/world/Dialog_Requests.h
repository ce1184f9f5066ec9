// Dialogs that ask the player: the modal question and input query, and the queue of asynchronous
// requests (input query, question, message, login) whose answers arrive as the asynchronous other
// event 63 with a map of results. One asynchronous dialog is open at a time, the oldest request first.
// The modal question uses the desktop's message box; every other dialog runs the desktop's dialog
// program (zenity) with an argument vector, never through a shell. An asynchronous dialog runs on a
// worker thread, so the game goes on while it is open; its answer is taken up by the step's
// asynchronous stage. Where zenity cannot start, an asynchronous message or question falls back on
// the message box (which holds the game while open). Where no dialog can be shown at all (headless,
// or neither) a message answers its OK and the others their Cancel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Async_Request.h"
#include "world/World_Seams.h"
#include "core/Core_Seams.h"

constexpr int32_t DIALOG_EVENT = 63;

enum class DialogKind : int32_t { InputQuery = 0, Question = 1, Message = 2, Login = 3 };

struct DialogAnswer;

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2, const char* text3);
    ~DIALOG_REQ_CONTEXT() override;

    DialogKind kind;
    std::string text1;  // caption or user name
    std::string text2;  // prompt, question, message or password
    std::string text3;  // default text of an input query
    int32_t answerStatus = 0;
    std::string answer;  // a login's answer holds the user name, a NUL and the password
    std::shared_ptr<DialogAnswer> shown;  // the open dialog's answer, written by its worker thread
};

int32_t GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t ShowQuestionAsync(const char* caption, const char* question);
int32_t ShowMessageAsync(const char* caption, const char* message);
int32_t GetLoginAsync(const char* userName, const char* password);

// Modal dialogs. The input query answers false on Cancel and leaves *answer as it was.
bool ShowInputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
bool ShowQuestion(const char* caption, const char* question);

// Completes the live request of that id; nothing happens when none has it.
void Dialog_SetResult(int32_t id, int32_t status, const char* text);
// A login's answer: "user#password" with the user name's length n.
void Dialog_SetLoginResult(int32_t id, int32_t n, const char* text);

// The desktop's file chooser (zenity) for a game's filter ("Text|*.txt;*.log|All|*.*"), default name,
// initial folder and title (each may be null). False when the player cancels or no chooser runs
// (headless, or none installed). A save dialog appends the filter's default extension to a name
// chosen without one and asks before an existing file is replaced.
bool GetFileNameDialog(bool save, const char* filter, const char* name, const char* folder, const char* title,
                       std::string* chosen);
// The chooser's argument vector, and the save dialog's default extension: the text after the first
// '.' behind the first '|', up to the next separator ("txt" above).
std::vector<std::string> FileDialog_Arguments(bool save, const char* filter, const char* name, const char* folder,
                                              const char* title);
std::string FileDialog_DefaultExtension(const char* filter);

// The entry dialogs' argument vectors: an input query (caption, prompt, default text) and a login
// (user name and password come back as "user|password"). A login given a user name shows it in
// the name field's label; the default password is never given (it would show in the process list).
std::vector<std::string> InputQuery_Arguments(const char* caption, const char* prompt, const char* defaultText);
std::vector<std::string> Login_Arguments(const char* caption, const char* userName);
// A login's answer "user|password" (the first '|' separates) as {user length, "user#password"};
// an empty user field stands for the given user name. False when the answer has no separator.
bool Login_ParseAnswer(const std::string& output, const char* userName, int32_t* userLength, std::string* answer);

// The modal dialogs as the debugger's service thread meets them: the message box, the question
// (which applies a pending display reset first) and the input query (the same, and it waits in a
// loop of its own on the game's thread).
enum class ModalDialog { Message, Question, InputQuery };

// Runs the remote debugger's service thread for as long as it lives (nothing without a debugger).
// A dialog's pending display reset is applied first, on the game's thread, before the service
// thread may read what it changes. A dialog that waits in a loop of its own calls Pump from it: the
// game's thread then serves there what only it may (the graphics device, the window).
struct DialogDebuggerService {
    explicit DialogDebuggerService(ModalDialog dialog);
    ~DialogDebuggerService();
    DialogDebuggerService(const DialogDebuggerService&) = delete;
    DialogDebuggerService& operator=(const DialogDebuggerService&) = delete;
    static void Pump();

private:
    bool waitLoop_;
};

// The pending dialogs are dropped (the end of a run, tests).
void Dialog_Reset();
