#include "world/Dialog_Requests.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/Core_Seams.h"
#include "core/Core_Settings.h"
#include "data/DS_Map.h"
#include "gfx/Graphics_Device.h"
#include "platform/system/Platform_Process.h"
#include "platform/window/Platform_Window.h"


// What a dialog open on a worker thread answered. The worker writes the status and output, then done
// (release order); the main thread reads done (acquire order) before them.
struct DialogAnswer {
    std::atomic<bool> done{false};
    std::atomic<int> running{0};  // the dialog program's process id while it is open
    int exitStatus = -1;          // -1: it could not be started
    std::string output;           // a login's holds the password
    ~DialogAnswer();
};

namespace {

// Pending asynchronous dialogs in call order; the first is the one shown.
std::vector<DIALOG_REQ_CONTEXT*> g_DialogQueue;

constexpr size_t kTextLimit = 8193;
// Longest answer an entry dialog gives, in characters.
constexpr size_t kAnswerCharacters = 4097;

std::string Cut(const char* text) {
    std::string s = text != nullptr ? text : "";
    if (s.size() > kTextLimit) s.resize(kTextLimit);
    return s;
}

// Overwrites a text's bytes before it is released, so a password leaves no copy behind.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// A question through the desktop's message box: true for Yes. *shown is false when no box could be
// shown (no display, or headless); the answer is then No.
bool AskYesNo(const char* caption, const char* question, bool* shown) {
    *shown = false;
    if (g_Headless) return false;
    const char* buttons[] = {"Yes", "No"};
    int chosen = -1;
    *shown = PlatformWindow_MessageBoxButtons(caption, question, buttons, 2, &chosen);
    return *shown && chosen == 0;
}

// The answer cut to its character limit (a UTF-8 sequence is never split).
std::string CutAnswer(std::string text) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > kAnswerCharacters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// An entry dialog's answer from its exit status and output: false on Cancel or when none ran. The
// answer loses its line end.
bool EntryAnswer(int status, std::string* output) {
    if (status != 0) {
        Wipe(*output);
        return false;
    }
    if (!output->empty() && output->back() == '\n') output->pop_back();
    return true;
}

// Runs an entry dialog and waits for it on the game's thread, which serves the debugger meanwhile
// what only it may; false on Cancel or when none can be shown.
bool RunEntryDialog(const std::vector<std::string>& argv, std::string* output) {
    output->clear();
    if (g_Headless) return false;
    return EntryAnswer(Platform_RunCollecting(argv, output, nullptr, DialogDebuggerService::Pump), output);
}

bool AskInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
    std::string output;
    if (!RunEntryDialog(InputQuery_Arguments(caption, prompt, defaultText), &output)) return false;
    *answer = CutAnswer(std::move(output));
    return true;
}

// The answer a dialog gives without a worker: a message and a question through the desktop's message
// box, which holds the game while open (when none can be shown, a message is written to the error
// console and answers its OK, a question its No); an entry dialog its Cancel.
void AnswerHere(DIALOG_REQ_CONTEXT* request) {
    switch (request->kind) {
        case DialogKind::Message: {
            const bool shown = !g_Headless && PlatformWindow_MessageBox(request->text1.c_str(), request->text2.c_str(), false);
            if (!shown) rel_csol->Output("%s\n", request->text2.c_str());
            Dialog_SetResult(request->id, 1, "OK");
            break;
        }
        case DialogKind::Question: {
            bool shown = false;
            const bool yes = AskYesNo(request->text1.c_str(), request->text2.c_str(), &shown);
            dbg_csol->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            Dialog_SetResult(request->id, yes ? 1 : 0, yes ? "1" : "");
            break;
        }
        case DialogKind::InputQuery: Dialog_SetResult(request->id, 0, ""); break;
        case DialogKind::Login: Dialog_SetLoginResult(request->id, 0, ""); break;
    }
}

std::vector<std::string> WorkerArguments(const DIALOG_REQ_CONTEXT& request) {
    switch (request.kind) {
        case DialogKind::Message:
        case DialogKind::Question:
            // The game's text as it stands: zenity would read '<' and '&' as markup.
            return {"zenity", request.kind == DialogKind::Message ? "--info" : "--question", "--no-markup",
                    "--title=" + request.text1, "--text=" + request.text2};
        case DialogKind::InputQuery: return InputQuery_Arguments(request.text1.c_str(), request.text2.c_str(), request.text3.c_str());
        case DialogKind::Login: break;
    }
    return Login_Arguments("Login", request.text1.c_str());
}

// Taken up by the asynchronous stage each step: once the worker's dialog has closed, its answer
// completes the request.
void TakeAnswer(HTTP_REQ_CONTEXT* base) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    if (!request->shown || !request->shown->done.load(std::memory_order_acquire)) return;
    const std::shared_ptr<DialogAnswer> answer = std::move(request->shown);
    request->poll = nullptr;
    const int status = answer->exitStatus;
    if (status < 0) {  // zenity could not start
        AnswerHere(request);
        return;
    }
    switch (request->kind) {
        case DialogKind::Message: Dialog_SetResult(request->id, 1, "OK"); break;
        case DialogKind::Question: {
            const bool yes = status == 0;
            dbg_csol->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            Dialog_SetResult(request->id, yes ? 1 : 0, yes ? "1" : "");
            break;
        }
        case DialogKind::InputQuery:
            if (EntryAnswer(status, &answer->output))
                Dialog_SetResult(request->id, 1, CutAnswer(answer->output).c_str());
            else
                Dialog_SetResult(request->id, 0, "");
            break;
        case DialogKind::Login: {
            int32_t userLength = 0;
            std::string given;
            if (EntryAnswer(status, &answer->output) &&
                Login_ParseAnswer(answer->output, request->text1.c_str(), &userLength, &given))
                Dialog_SetLoginResult(request->id, userLength, given.c_str());
            else
                Dialog_SetLoginResult(request->id, 0, "");
            Wipe(given);
            break;
        }
    }
}

void OpenDialog(DIALOG_REQ_CONTEXT* request) {
    if (g_Headless) {
        AnswerHere(request);
        return;
    }
    auto answer = std::make_shared<DialogAnswer>();
    request->shown = answer;
    request->poll = TakeAnswer;
    try {
        std::thread([answer, argv = WorkerArguments(*request)] {
            answer->exitStatus = Platform_RunCollecting(argv, &answer->output, &answer->running);
            answer->done.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {  // no thread to be had: shown here, as without zenity
        request->shown.reset();
        request->poll = nullptr;
        AnswerHere(request);
    }
}

void ShowNext() {
    if (!g_DialogQueue.empty()) OpenDialog(g_DialogQueue.front());
}

// Takes the request out of the queue; when it was the one shown, the next is shown if asked.
void Finish(DIALOG_REQ_CONTEXT* request, bool showNext) {
    const auto it = std::find(g_DialogQueue.begin(), g_DialogQueue.end(), request);
    if (it == g_DialogQueue.end()) return;
    const bool wasShown = it == g_DialogQueue.begin();
    g_DialogQueue.erase(it);
    if (wasShown && showNext) ShowNext();
}

void AddText(int32_t map, const char* key, const std::string& text) {
    GetDsMapFromIndex(map)->AddKeyValue(key, 0.0, text.c_str());
}

void AddReal(int32_t map, const char* key, double value) { GetDsMapFromIndex(map)->AddKeyValue(key, value, nullptr); }

int32_t ProcessDialog(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    const int32_t map = CreateDsMap(0);
    AddReal(map, "id", request->id);
    switch (request->kind) {
        case DialogKind::InputQuery:
        case DialogKind::Question:
            AddText(map, "result", request->answer);
            AddReal(map, "value", std::strtod(request->answer.c_str(), nullptr));
            AddReal(map, "status", request->answerStatus);
            break;
        case DialogKind::Message: AddReal(map, "status", request->answerStatus); break;
        case DialogKind::Login: {
            // The user name is the first n bytes; the password follows the separator after it.
            const std::string& answer = request->answer;
            const size_t n = std::min(size_t(std::max(request->answerStatus - 1, 0)), answer.size());
            const std::string user = answer.substr(0, n);
            std::string password = answer.size() > n ? answer.substr(n + 1) : "";
            AddText(map, "username", user);
            AddText(map, "password", password);
            Wipe(password);
            AddReal(map, "status", request->answerStatus);
            break;
        }
    }
    *mapIndex = map;
    Finish(request, true);
    return DIALOG_EVENT;
}

DIALOG_REQ_CONTEXT* FindLive(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        if (r->id == id && r->process == ProcessDialog) return static_cast<DIALOG_REQ_CONTEXT*>(r);
    return nullptr;
}

int32_t Queue(DialogKind kind, const char* text1, const char* text2, const char* text3) {
    Display_ApplyPendingReset();
    auto* request = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
    const int32_t id = request->id;
    g_DialogQueue.push_back(request);
    if (g_DialogQueue.size() == 1) ShowNext();
    return id;
}

}  // namespace

DialogAnswer::~DialogAnswer() { Wipe(output); }

DialogDebuggerService::DialogDebuggerService(ModalDialog dialog) : waitLoop_(dialog == ModalDialog::InputQuery) {
    if (dialog != ModalDialog::Message) Display_ApplyPendingReset();
    if (g_CoreSeam.debugger == nullptr) return;
    if (waitLoop_) g_CoreSeam.debugger->ServeFromThreadAndLoop(true);
    else g_CoreSeam.debugger->ServeFromThread(true);
}

DialogDebuggerService::~DialogDebuggerService() {
    if (g_CoreSeam.debugger == nullptr) return;
    if (waitLoop_) g_CoreSeam.debugger->ServeFromThreadAndLoop(false);
    else g_CoreSeam.debugger->ServeFromThread(false);
}

void DialogDebuggerService::Pump() {
    if (g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->ServeFromWaitLoop();
}

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind k, const char* t1, const char* t2, const char* t3)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessDialog, nullptr, nullptr, true),
      kind(k),
      text1(Cut(t1)),
      text2(Cut(t2)),
      text3(Cut(t3)) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    // A dialog still open (or about to open) for a request that goes, the run ending, is closed with
    // it; the dialogs behind it go too, and none of them is shown.
    if (shown) Platform_StopCollecting(&shown->running);
    Finish(this, false);
    // A login's texts hold the password.
    Wipe(text2);
    Wipe(answer);
}

int32_t GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    return Queue(DialogKind::InputQuery, caption, prompt, defaultText);
}

int32_t ShowQuestionAsync(const char* caption, const char* question) {
    return Queue(DialogKind::Question, caption, question, nullptr);
}

int32_t ShowMessageAsync(const char* caption, const char* message) {
    return Queue(DialogKind::Message, caption, message, nullptr);
}

int32_t GetLoginAsync(const char* userName, const char* password) {
    return Queue(DialogKind::Login, userName, password, nullptr);
}

bool ShowInputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
    Display_ApplyPendingReset();
    std::string given;
    if (!AskInput(caption, prompt, defaultText, &given)) return false;
    *answer = std::move(given);
    return true;
}

std::vector<std::string> InputQuery_Arguments(const char* caption, const char* prompt, const char* defaultText) {
    std::vector<std::string> argv{"zenity", "--entry"};
    argv.push_back("--title=" + Cut(caption));
    argv.push_back("--text=" + Cut(prompt));
    argv.push_back("--entry-text=" + Cut(defaultText));
    return argv;
}

std::vector<std::string> Login_Arguments(const char* caption, const char* userName) {
    const std::string user = Cut(userName);
    if (user.empty()) return {"zenity", "--password", "--username", "--title=" + Cut(caption)};
    // The dialog program's fields take no starting text: the name the game
    // gives is shown in the field's label, and a field left empty keeps it.
    return {"zenity", "--forms", "--title=" + Cut(caption), "--add-entry=Username (" + user + ")",
            "--add-password=Password", "--separator=|"};
}

bool Login_ParseAnswer(const std::string& output, const char* userName, int32_t* userLength, std::string* answer) {
    const size_t bar = output.find('|');
    if (bar == std::string::npos) return false;
    std::string user = CutAnswer(output.substr(0, bar));
    if (user.empty()) user = Cut(userName);
    std::string password = CutAnswer(output.substr(bar + 1));
    *userLength = static_cast<int32_t>(user.size());
    *answer = user + "#" + password;
    Wipe(password);
    return true;
}

bool ShowQuestion(const char* caption, const char* question) {
    Display_ApplyPendingReset();
    bool shown = false;
    const bool yes = AskYesNo(caption, question, &shown);
    dbg_csol->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

void Dialog_SetResult(int32_t id, int32_t status, const char* text) {
    DIALOG_REQ_CONTEXT* request = FindLive(id);
    if (request == nullptr) return;
    request->answerStatus = status;
    request->answer = text != nullptr ? text : "";
    request->SetStatus(ASYNC_STATUS_COMPLETE);
}

void Dialog_SetLoginResult(int32_t id, int32_t n, const char* text) {
    DIALOG_REQ_CONTEXT* request = FindLive(id);
    if (request == nullptr) return;
    // Written in place: a moved-from copy would keep the password's bytes.
    std::string& answer = request->answer;
    answer = text != nullptr ? text : "";
    request->answerStatus = n;
    // "user#password": the '#' after the user name becomes the separator.
    if (n > 0 && size_t(n) < answer.size()) {
        answer[size_t(n)] = '\0';
        request->answerStatus = n + 1;
    }
    request->SetStatus(ASYNC_STATUS_COMPLETE);
}

void Dialog_Reset() { g_DialogQueue.clear(); }

std::string FileDialog_DefaultExtension(const char* filter) {
    const std::string text = filter != nullptr ? filter : "";
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return "";
    const size_t dot = text.find('.', bar + 1);
    if (dot == std::string::npos) return "";
    const size_t end = text.find_first_of("|;", dot + 1);
    const std::string extension = text.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    return extension.find_first_of("*?") == std::string::npos ? extension : "";
}

std::vector<std::string> FileDialog_Arguments(bool save, const char* filter, const char* name, const char* folder,
                                              const char* title) {
    std::vector<std::string> argv{"zenity", "--file-selection"};
    if (save) {
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
    }
    if (title != nullptr && *title != '\0') argv.push_back(std::string("--title=") + title);
    std::string start = folder != nullptr && *folder != '\0' ? std::string(folder) + "/" : "";
    if (name != nullptr) start += name;
    if (!start.empty()) argv.push_back("--filename=" + start);
    // "description|pattern;pattern|..." pairs become "description | pattern pattern" filters.
    const std::string text = filter != nullptr ? filter : "";
    size_t at = 0;
    while (at < text.size()) {
        const size_t bar = text.find('|', at);
        if (bar == std::string::npos) break;
        const size_t end = std::min(text.find('|', bar + 1), text.size());
        std::string patterns = text.substr(bar + 1, end - bar - 1);
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        argv.push_back("--file-filter=" + text.substr(at, bar - at) + " | " + patterns);
        at = end + 1;
    }
    return argv;
}

bool GetFileNameDialog(bool save, const char* filter, const char* name, const char* folder, const char* title,
                       std::string* chosen) {
    chosen->clear();
    if (g_Headless) return false;
    std::string output;
    if (!Platform_RunForOutput(FileDialog_Arguments(save, filter, name, folder, title), &output)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return false;
    const std::string extension = save ? FileDialog_DefaultExtension(filter) : "";
    const size_t slash = output.rfind('/');
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    if (!extension.empty() && base.find('.') == std::string::npos) output += "." + extension;
    *chosen = std::move(output);
    return true;
}
