#include "audio/Audio_OggWeigher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "audio/Audio_Engine.h"
#include "audio/Audio_OggBounds.h"
#include "audio/Audio_OggJobThread.h"
#include "audio/Audio_OggWeighing.h"
#include "core/Console.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggHeaders.h"
#include "platform/system/Platform_Files.h"

namespace {

// Whether the decoding library's tables for the codebooks of every link of
// a stream fit what its bytes may cost (each link's alone fits when all
// together do); else the reason goes to `error`.
bool WeightFits(const OggSetupWeight& weight, int64_t fileBytes, const char* name, std::string& error) {
    if (weight.tooManyLinks) {
        error += Audio_Text("Ogg stream of %s refused: it chains more than %d links\n", name, OGG_MOST_LINKS);
        return false;
    }
    if (weight.tooSlowToRead) {
        error += Audio_Text("Ogg stream of %s refused: its codebooks' dimensions would take too long to read\n", name);
        return false;
    }
    if (OggBounds_SetupFits(weight.tableBytes, fileBytes)) return true;
    error += Audio_Text("Ogg stream of %s refused: its codebooks would take %lld bytes (%d links, %lld the largest)\n",
                    name, static_cast<long long>(weight.tableBytes), weight.links,
                    static_cast<long long>(weight.largestLink));
    return false;
}


// The refusal of a file written under its handle while it was weighed or opened.
std::string ChangedText(const char* name, const char* while_) {
    return Audio_Text("Ogg stream of %s refused: the file changed while it was being %s\n", name, while_);
}

std::string NotRegularText(const std::string& path) {
    return Audio_Text("Ogg stream file %s refused: it is not a regular file\n", path.c_str());
}

// The verdict on weighed bytes: every bound is of the bytes of their pages.
OggVerdict VerdictOf(const OggSetupWeight& weight, const char* name) {
    OggVerdict verdict;
    const uint64_t shown = weight.index->pageBytes;
    verdict.fits = WeightFits(weight, static_cast<int64_t>(std::min<uint64_t>(shown, INT64_MAX)), name,
                              verdict.refusal);
    verdict.index = weight.index;
    return verdict;
}

// `giveUp` ends the reading early (the answer is then no answer).
OggVerdict WeighBytes(const uint8_t* bytes, size_t length, const char* name,
                      const std::function<bool()>& giveUp = nullptr) {
    if (bytes == nullptr) length = 0;
    g_OggWeighingObserver(name);
    return VerdictOf(OggBounds_WeighSetups(bytes, length, giveUp), name);
}

bool SameFile(const PlatformFileInfo& a, const PlatformFileInfo& b);

// The verdicts of the files weighed last, by their identity at the open: a new sound of a file
// already weighed (a game making a stream of the same file again) takes its verdict and index
// without reading the file again. A file written, replaced, renamed or touched since has another
// identity (its change time moved) and is weighed again.
class VerdictCache {
public:
    bool Find(const PlatformFileInfo& file, OggVerdict& out) {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = entries_.size(); i-- > 0;) {
            if (!SameFile(entries_[i].first, file)) continue;
            out = entries_[i].second;
            std::rotate(entries_.begin() + std::ptrdiff_t(i), entries_.begin() + std::ptrdiff_t(i) + 1, entries_.end());
            return true;
        }
        return false;
    }
    void Keep(const PlatformFileInfo& file, const OggVerdict& verdict) {
        std::lock_guard<std::mutex> hold(lock_);
        std::erase_if(entries_, [&](const auto& entry) { return SameFile(entry.first, file); });
        if (entries_.size() >= kKept) entries_.erase(entries_.begin());
        entries_.emplace_back(file, verdict);
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.clear();
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex lock_;
    std::vector<std::pair<PlatformFileInfo, OggVerdict>> entries_;
};

VerdictCache& Verdicts() {
    static VerdictCache* cache = new VerdictCache;
    return *cache;
}

// Every link's headers of an open file weighed, wherever in the file they are,
// through its handle, read in large blocks. `giveUp` ends the reading early (the answer is then no
// answer). A file whose size or change time moved while it was read (one look a block) is refused:
// its pages may be of two files.
OggVerdict WeighFile(OggFile& file, const char* name, const std::function<bool()>& giveUp = nullptr) {
    OggVerdict verdict;
    if (Verdicts().Find(file.Info(), verdict)) return verdict;
    g_OggWeighingObserver(name);
    const uint64_t length = file.Info().size > 0 ? uint64_t(file.Info().size) : 0;
    bool changed = false;
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
        if (giveUp && giveUp()) return 0;
        if (changed || (changed = file.LooksChanged())) return 0;
        return file.ReadAt(offset, out, count);
    };
    verdict = VerdictOf(OggBounds_WeighReadSetups(length, read), name);
    if (changed || file.LooksChanged()) {
        verdict.fits = false;
        verdict.refusal = ChangedText(name, "weighed");
    } else if (!(giveUp && giveUp())) {
        Verdicts().Keep(file.Info(), verdict);
    }
    return verdict;
}

bool SameFile(const PlatformFileInfo& a, const PlatformFileInfo& b) {
    return a.exists && b.exists && a.regular == b.regular && a.size == b.size && a.deviceId == b.deviceId &&
           a.fileId == b.fileId && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

// What a weighing's answer is of: a file (its identity at the open) or bytes in memory.
struct WeighedThing {
    PlatformFileInfo file;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool IsFile() const { return file.exists; }
};

bool KnownFor(const OggWeighing& w, const WeighedThing& thing) {
    if (!w.known) return false;
    return thing.IsFile() ? SameFile(w.file, thing.file) : !w.file.exists && w.bytes == thing.bytes &&
                                                                w.length == thing.length;
}

void Keep(OggWeighing& w, const WeighedThing& thing, const OggVerdict& verdict) {
    w.known = true;
    w.file = thing.file;
    w.bytes = thing.bytes;
    w.length = thing.length;
    w.fits = verdict.fits;
    w.refusal = verdict.refusal;
    w.index = verdict.index;
    w.described = false;
}

OggVerdict VerdictFrom(const OggWeighing& w) { return OggVerdict{w.fits, w.refusal, w.index}; }

// Why a decoder would not open the weighed bytes ("" when it would), from their index alone.
std::string IndexRefusal(const OggIndex& index, const char* name, bool fromFile) {
    if (index.links.empty())
        return fromFile ? Audio_Text("ov_open error %d\n", OggDecoder::kNotVorbis)
                        : Audio_Text("ov_open_callbacks error %d\n", OggDecoder::kNotVorbis);
    const OggLinkCodec& first = *index.links.front().codec;
    if (first.channels < 1 || first.channels > 2 || first.rate < 1)
        return Audio_Text("Ogg stream of %s refused: %d channels at %d Hz\n", name, first.channels, first.rate);
    return "";
}

// The length the index of the weighed bytes counts, kept for probes (once per answer): no decoder is
// opened for it.
void Describe(OggWeighing& w, const WeighedThing& thing, const char* name) {
    std::lock_guard<std::mutex> hold(w.lock);
    if (!KnownFor(w, thing) || w.described || !w.fits || w.index == nullptr) return;
    const OggIndex& index = *w.index;
    w.described = true;
    w.openError = IndexRefusal(index, name, thing.IsFile());
    const bool opens = w.openError.empty();
    w.rate = opens ? index.links.front().codec->rate : 0;
    w.channels = opens ? index.links.front().codec->channels : 0;
    w.samples = opens ? index.TotalSamples() : -1;
}

// Opens a weighed decoder: 0, or -1 with the reason in `error` (the console's words).
int OpenWeighed(OggDecoder& decoder, OggFile* file, const uint8_t* bytes, size_t length, const OggVerdict& verdict,
                const char* name, const std::string& path, std::string& error) {
    if (!verdict.fits) {
        error += verdict.refusal;
        return -1;
    }
    if (file != nullptr) {
        const int rc = decoder.OpenFile(*file, verdict.index);
        if (rc == OggDecoder::kFileChanged) {
            error += ChangedText(name, "opened");
            return -1;
        }
        if (rc == OggDecoder::kFileError) {
            error += Audio_Text("Could not open Ogg file %s\n", path.c_str());
            return -1;
        }
        if (rc != 0) {
            error += Audio_Text("ov_open error %d\n", rc);
            return -1;
        }
    } else {
        const int rc = decoder.OpenMemory(bytes, length, verdict.index);
        if (rc != 0) {
            error += Audio_Text("ov_open_callbacks error %d\n", rc);
            return -1;
        }
    }
    if (decoder.Channels() < 1 || decoder.Channels() > 2 || decoder.Rate() < 1) {
        error += Audio_Text("Ogg stream of %s refused: %d channels at %d Hz\n", name, decoder.Channels(), decoder.Rate());
        decoder.Close();
        return -1;
    }
    return 0;
}

// ---- The weigher: weighings asked for by the game's thread, made on threads of their own -----

struct WeighJob {
    // Not held: a job made ahead whose sound goes before it ends is dropped.
    std::weak_ptr<OggWeighing> weighing;
    std::string path;  // a file, else the bytes below (alive while the asker waits)
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::string name;
};

// Weighs the job's file or bytes unless their answer is known; with `describe` (the asker wants the
// length) it counts the length from the index too. `giveUp` ends it early (the answer is not kept);
// the weighing is held only while its lock is taken, so that the sound's going is seen.
void Serve(const WeighJob& job, bool describe, const std::function<bool()>& giveUp) {
    OggFile file(job.path.empty() ? nullptr : job.path.c_str());
    WeighedThing thing;
    if (file.IsOpen()) thing.file = file.Info();
    else if (!job.path.empty()) return;  // the asker finds no answer and reports the file
    else thing.bytes = job.bytes, thing.length = job.length;
    OggVerdict verdict;
    bool weigh = false;
    {
        const std::shared_ptr<OggWeighing> held = job.weighing.lock();
        if (held == nullptr) return;
        OggWeighing& w = *held;
        std::unique_lock<std::mutex> hold(w.lock);
        w.settled.wait(hold, [&] { return !w.busy; });
        if (KnownFor(w, thing) && (w.described || !describe)) return;
        weigh = !KnownFor(w, thing);
        if (weigh) w.busy = true;
        else verdict = VerdictFrom(w);
    }
    if (weigh) {
        verdict = thing.IsFile() ? WeighFile(file, job.name.c_str(), giveUp)
                                 : WeighBytes(job.bytes, job.length, job.name.c_str(), giveUp);
        const std::shared_ptr<OggWeighing> held = job.weighing.lock();
        if (held == nullptr) return;
        OggWeighing& w = *held;
        std::lock_guard<std::mutex> hold(w.lock);
        w.busy = false;
        const bool gaveUp = giveUp && giveUp();
        if (!gaveUp) Keep(w, thing, verdict);
        w.settled.notify_all();
        if (gaveUp) return;
    }
    if (!describe || !verdict.fits) return;
    if (const std::shared_ptr<OggWeighing> held = job.weighing.lock()) Describe(*held, thing, job.name.c_str());
}

// Whether the sound of a weighing made ahead went (its record freed, or a stream destroyed).
bool Gone(const std::weak_ptr<OggWeighing>& weighing) {
    const std::shared_ptr<OggWeighing> held = weighing.lock();
    return held == nullptr || held->gone.load(std::memory_order_relaxed);
}

// Weighings made ahead of a stream's first use, one after the other on a thread of their own. One
// the game's thread waits for never waits behind them: it has a thread of its own (AskWeigher).
class COggWeigher {
public:
    // Hands the weighing to the thread (started on first use); false when no thread can run it. One
    // whose sound goes leaves the queue then (DropGone), and is given up at its next read under way.
    bool Post(WeighJob job) {
        std::weak_ptr<OggWeighing> weighing = job.weighing;
        return thread_.Post(
            [this, job = std::move(job)] {
                const std::weak_ptr<OggWeighing>& weighing = job.weighing;
                Serve(job, false, [&] { return quitting_.load(std::memory_order_relaxed) || Gone(weighing); });
            },
            [weighing = std::move(weighing)] { return Gone(weighing); });
    }
    // Drops the waiting weighings whose sounds went.
    void DropGone() { thread_.DropGivenUp(); }
    // Gives up the weighing under way and drops those waiting.
    void Quit() {
        quitting_ = true;
        thread_.Quit(true);
        quitting_ = false;
    }

private:
    COggJobThread thread_;
    std::atomic<bool> quitting_{false};
};

// Never destroyed: the process may end with its thread idle (it is joined by the streamer's Quit).
COggWeigher& Weigher() {
    static COggWeigher* weigher = new COggWeigher;
    return *weigher;
}

// Has the job served now on a thread of its own and waits for it, with `hold` (the weighing's lock,
// held on entry and on return) let go meanwhile; false when no thread could be made. The game's
// thread never weighs (a long file's weighing reads every page), and waits for no other file's.
bool AskWeigher(std::unique_lock<std::mutex>& hold, const WeighJob& job, bool describe) {
    hold.unlock();
    bool ran = true;
    try {
        std::thread worker([&job, describe] { Serve(job, describe, nullptr); });
        worker.join();
    } catch (const std::system_error&) {
        ran = false;
    }
    hold.lock();
    return ran;
}

// Waits, with `hold` (the weighing's lock) held on entry and on return, until no thread weighs the
// sound; false when `giveUp` answered true first.
bool WaitUnbusy(OggWeighing& w, std::unique_lock<std::mutex>& hold, const std::function<bool()>& giveUp) {
    if (!giveUp) {
        w.settled.wait(hold, [&] { return !w.busy; });
        return true;
    }
    // Giving up is no event of the weighing's: it is looked at every few milliseconds meanwhile.
    while (w.busy) {
        if (giveUp()) return false;
        w.settled.wait_for(hold, std::chrono::milliseconds(5));
    }
    return true;
}

// The answer for the thing, known, or made now. A thread that may weigh (a
// stream thread) weighs itself through `weighHere` when no one else does; the
// game's thread hands the weighing to the weigher and waits for it. Another
// weighing of the same sound in progress is waited for. False when no
// answer for the thing could be had (a file changed at each weighing, or no
// weigher thread), or once `giveUp` answers true: the wait ends, and a
// weighing here cut short by it is not kept.
bool VerdictFor(OggWeighing& w, const WeighedThing& thing, bool mayWeigh, const std::function<OggVerdict()>& weighHere,
                const std::function<WeighJob()>& job, OggVerdict& out, const std::function<bool()>& giveUp) {
    std::unique_lock<std::mutex> hold(w.lock);
    for (int asked = 0;;) {
        if (!WaitUnbusy(w, hold, giveUp)) return false;
        if (KnownFor(w, thing)) {
            out = VerdictFrom(w);
            return true;
        }
        if (mayWeigh) {
            w.busy = true;
            hold.unlock();
            out = weighHere();
            hold.lock();
            w.busy = false;
            const bool gaveUp = giveUp && giveUp();
            if (!gaveUp) Keep(w, thing, out);
            w.settled.notify_all();
            return !gaveUp;
        }
        // A file replaced again at every weighing is not read unweighed.
        if (asked++ == 3 || !AskWeigher(hold, job(), false)) return false;
    }
}

std::string GivenUpText(const char* name) {
    return Audio_Text("Ogg stream of %s: its opening was given up\n", name);
}

// Opens the sound's stream in a decoder: 0, or -1 with the reason in `error`.
// `mayWeigh`: the caller is a worker thread, which weighs bytes not weighed
// yet itself; the game's thread (a probe, or the streams' passes where the
// game's clock pumps them) has the weigher do it. `giveUp` (see OggWeigher_OpenStream).
int OpenStream(OggDecoder& decoder, const CSoundAsset* sound, std::string& error, bool mayWeigh,
               const std::function<bool()>& giveUp) {
    const auto gaveUp = [&] { return giveUp && giveUp(); };
    if (sound == nullptr) {
        error += "no sound posted\n";
        return -1;
    }
    OggWeighing& w = *sound->oggWeighing;
    const char* name = sound->fileName.c_str();
    WeighedThing thing;
    OggVerdict verdict;
    std::unique_ptr<OggFile> file;
    if (sound->streamed) {
        if (!sound->path.empty()) file = std::make_unique<OggFile>(sound->path.c_str());
        if (file != nullptr && file->NotRegular()) {
            error += NotRegularText(sound->path);
            return -1;
        }
        if (file == nullptr || !file->IsOpen()) {
            error += Audio_Text("Could not open Ogg file %s\n", sound->path.c_str());
            return -1;
        }
        thing.file = file->Info();
        const std::string path = sound->path;
        if (!VerdictFor(
                w, thing, mayWeigh, [&] { return WeighFile(*file, name, giveUp); },
                [&] { return WeighJob{sound->oggWeighing, path, nullptr, 0, name}; }, verdict, giveUp)) {
            error += gaveUp() ? GivenUpText(name) : ChangedText(name, "weighed");
            return -1;
        }
    } else {
        thing.bytes = sound->compressedBytes;
        thing.length = thing.bytes != nullptr && sound->compressedLength > 0 ? size_t(sound->compressedLength) : 0;
        if (!VerdictFor(
                w, thing, mayWeigh, [&] { return WeighBytes(thing.bytes, thing.length, name, giveUp); },
                [&] { return WeighJob{sound->oggWeighing, "", thing.bytes, thing.length, name}; }, verdict,
                giveUp)) {
            error += gaveUp() ? GivenUpText(name)
                              : Audio_Text("Ogg stream of %s refused: no thread could weigh it\n", name);
            return -1;
        }
    }
    if (verdict.fits) Describe(w, thing, name);
    std::string why;
    const int rc = OpenWeighed(decoder, file.get(), thing.bytes, thing.length, verdict, name, sound->path, why);
    // An opening cut short (OggDecoder::GiveUpWhen) says nothing of the bytes.
    if (rc != 0 && gaveUp()) {
        error += GivenUpText(name);
        return -1;
    }
    error += why;
    return rc;
}

}  // namespace

Hook<void(const char* name)> g_OggWeighingObserver{"OggWeighingObserver", false};

void Audio_WeighStreamAhead(CSoundAsset* sound, const std::string& path) {
    if (sound == nullptr || path.empty()) return;
    Weigher().Post(WeighJob{sound->oggWeighing, path, nullptr, 0, sound->fileName});
}

void Audio_DropWeighingAhead(CSoundAsset* sound) {
    if (sound == nullptr || sound->oggWeighing == nullptr) return;
    sound->oggWeighing->gone = true;
    Weigher().DropGone();
}

int OggWeigher_OpenStream(OggDecoder& decoder, const CSoundAsset* sound, std::string& error, bool mayWeigh,
                          const std::function<bool()>& giveUp) {
    return OpenStream(decoder, sound, error, mayWeigh, giveUp);
}

OggVerdict OggWeigher_WeighBytes(const uint8_t* bytes, size_t length, const char* name,
                                 const std::function<bool()>& giveUp) {
    return WeighBytes(bytes, length, name, giveUp);
}

bool OggWeigher_Length(CSoundAsset* sound, OggLength& out) {
    // The length comes from the index of the sound's weighing (no decoder is opened for it); this
    // (the game's) thread only waits for the weighing when it was not made yet.
    OggWeighing& w = *sound->oggWeighing;
    WeighedThing thing;
    WeighJob job{sound->oggWeighing, sound->path, nullptr, 0, sound->fileName};
    if (sound->streamed) {
        thing.file = Platform_FileInfo(sound->path.c_str());
        if (!thing.file.exists) {
            dbg_csol->Output("Could not open Ogg file %s\n", sound->path.c_str());
            return false;
        }
        // A FIFO would wait for a writer: it is never opened.
        if (!thing.file.regular) {
            dbg_csol->Output("%s", NotRegularText(sound->path).c_str());
            return false;
        }
    } else {
        job.path.clear();
        job.bytes = thing.bytes = sound->compressedBytes;
        job.length = thing.length =
            thing.bytes != nullptr && sound->compressedLength > 0 ? size_t(sound->compressedLength) : 0;
    }
    std::unique_lock<std::mutex> hold(w.lock);
    for (int asked = 0; !(KnownFor(w, thing) && (w.described || !w.fits)); ++asked) {
        // A file replaced again at every weighing has no length.
        if (asked == 3) {
            dbg_csol->Output("Ogg stream of %s refused: the file changed while it was being weighed\n",
                             sound->fileName.c_str());
            return false;
        }
        if (!AskWeigher(hold, job, true)) {
            dbg_csol->Output("Ogg stream of %s refused: no thread could weigh it\n", sound->fileName.c_str());
            return false;
        }
    }
    if (!w.fits || !w.openError.empty()) {
        const std::string text = w.fits ? w.openError : w.refusal;
        hold.unlock();
        dbg_csol->Output("%s", text.c_str());
        return false;
    }
    out.rate = w.rate;
    out.channels = w.channels;
    out.samples = w.samples;
    return true;
}

void OggWeigher_Quit() {
    Weigher().Quit();
    Verdicts().Clear();
}
