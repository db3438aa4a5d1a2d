// Reading the XML parts of a zipped book within the shared limits, with the shared messages.
//
// A part is parsed on a thread of its own, and expanded on a third, while the handler takes its
// elements on the caller's thread: parsing takes about as long as all the handlers do with
// what they are given, and a book's content is hundreds of megabytes of XML. The parsing thread
// writes what expat calls back (elements, texts, the start of each piece of the part, the end)
// into batches in the order it came; the caller's thread calls the handler and the filler with
// the same things, in the same order, as when the part is parsed on that thread itself, and
// stops the other once the handler or the filler stops. Only a few batches are ever under way,
// so the memory of a read does not grow with the part. Where no thread can be started, the part
// is expanded, or also parsed, on the thread that would have started it.
#include "files/part_reader.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "files/exchange_texts.h"
#include "files/sheet_filler.h"

namespace {
void refuseFor(ZipReader::Status s, SheetFiller& filler) {
    if (s == ZipReader::Status::kTooLarge || s == ZipReader::Status::kTooManyEntries)
        filler.refuse(exchange_texts::tooLarge());
    else if (s == ZipReader::Status::kNoLibrary)
        filler.refuse(exchange_texts::zipLibraryMissing());
    else
        filler.refuse(exchange_texts::notABook());
}

// The records of a batch: a kind byte, then for a piece its size, for an element its name and
// attributes, for a text its bytes, for the end what ended the part; lengths as 32 bits (no
// piece or token of a part read comes near that: expat holds each whole).
enum Record : char { kPiece, kStart, kEnd, kText, kDone };

struct Batch {
    std::vector<char> bytes;
    void put(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    void putText(std::string_view t) {
        const uint32_t n = static_cast<uint32_t>(t.size());
        put(&n, sizeof n);
        put(t.data(), t.size());
    }
};

// How the parsing thread ended: the archive's status for the part, whether the XML failed
// (malformed, cut short, a document type), and whether memory ran out.
struct Ending {
    ZipReader::Status status = ZipReader::Status::kOk;
    bool malformed = false, doctype = false, outOfMemory = false;
};

constexpr size_t kBatchBytes = size_t{1} << 18;
constexpr size_t kBatchesUnderWay = 4;

// Between the two threads: full batches in order, empty ones for reuse.
class Channel {
public:
    // The parsing thread's next empty batch; null once the reader stopped.
    std::unique_ptr<Batch> emptyBatch() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || full_.size() < kBatchesUnderWay; });
        if (stopped_) return nullptr;
        if (spare_.empty()) return std::make_unique<Batch>();
        std::unique_ptr<Batch> b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    void send(std::unique_ptr<Batch> b, bool last) {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(b));
        done_ = done_ || last;
        changed_.notify_all();
    }
    bool stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    // The reader's next full batch; null when there is none to come.
    std::unique_ptr<Batch> fullBatch() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || done_; });
        if (full_.empty()) return nullptr;
        std::unique_ptr<Batch> b = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return b;
    }
    void giveBack(std::unique_ptr<Batch> b) {
        b->bytes.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(b));
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::vector<std::unique_ptr<Batch>> spare_;
    bool stopped_ = false, done_ = false;
};

// On the parsing thread: what expat calls back, written into batches.
class Recorder : public XmlHandler {
public:
    explicit Recorder(Channel& channel) : channel_(channel) {}

    // False once the reader stopped.
    bool begin() {
        batch_ = channel_.emptyBatch();
        return batch_ != nullptr;
    }
    bool piece(size_t bytes) {
        if (!roomFor()) return false;
        const uint64_t n = bytes;
        record(kPiece);
        batch_->put(&n, sizeof n);
        return true;
    }
    void start(std::string_view name,
               const std::vector<std::pair<std::string_view, std::string_view>>& attributes) override {
        if (!roomFor()) return;
        record(kStart);
        batch_->putText(name);
        const uint32_t count = static_cast<uint32_t>(attributes.size());
        batch_->put(&count, sizeof count);
        for (const auto& [key, value] : attributes) {
            batch_->putText(key);
            batch_->putText(value);
        }
    }
    void end(std::string_view name) override {
        if (!roomFor()) return;
        record(kEnd);
        batch_->putText(name);
    }
    void text(std::string_view t) override {
        if (!roomFor()) return;
        record(kText);
        batch_->putText(t);
    }
    // The last record; the batch goes whatever its size.
    void done(const Ending& e) {
        if (!batch_ && !(batch_ = channel_.emptyBatch())) return;
        record(kDone);
        batch_->put(&e, sizeof e);
        channel_.send(std::move(batch_), true);
    }

private:
    void record(Record r) { batch_->bytes.push_back(r); }
    // A full batch goes to the reader, and the parse stops once the reader stopped.
    bool roomFor() {
        if (stopRequested) return false;
        if (batch_->bytes.size() >= kBatchBytes) {
            channel_.send(std::move(batch_), false);
            if (!(batch_ = channel_.emptyBatch())) {
                stopRequested = true;
                return false;
            }
        }
        return true;
    }

    Channel& channel_;
    std::unique_ptr<Batch> batch_;
};

// The expanded pieces of a part, from the thread that expands them to the one that parses them
// (zlib takes a tenth of the time expat does).
class Pieces {
public:
    // On the expanding thread: false once the parser stopped.
    bool push(std::string_view piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || full_.size() < kUnderWay; });
        if (stopped_) return false;
        std::string b;
        if (!spare_.empty()) {
            b = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        b.assign(piece);
        lock.lock();
        full_.push_back(std::move(b));
        changed_.notify_all();
        return true;
    }
    void finish(ZipReader::Status status, bool outOfMemory) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        outOfMemory_ = outOfMemory;
        done_ = true;
        changed_.notify_all();
    }
    // On the parsing thread: the next piece into piece; false at the end of the part.
    bool pop(std::string& piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || done_; });
        if (full_.empty()) return false;
        spare_.push_back(std::move(piece));
        piece = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return true;
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // Once pop gave false.
    ZipReader::Status status() const { return status_; }
    bool outOfMemory() const { return outOfMemory_; }

private:
    static constexpr size_t kUnderWay = 8;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> full_;
    std::vector<std::string> spare_;
    bool stopped_ = false, done_ = false, outOfMemory_ = false;
    ZipReader::Status status_ = ZipReader::Status::kOk;
};

// The expanding thread, stopped and joined however the parse ends.
struct ExpandingThread {
    Pieces pieces;
    std::thread thread;
    ~ExpandingThread() {
        pieces.stop();
        if (thread.joinable()) thread.join();
    }
};

void expand(ZipReader& zip, const std::string& name, Pieces& pieces) {
    ZipReader::Status status = ZipReader::Status::kOk;
    bool outOfMemory = false;
    try {
        status = zip.read(name, [&](std::string_view piece) { return pieces.push(piece); });
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    pieces.finish(status, outOfMemory);
}

void parse(ZipReader& zip, const std::string& name, Channel& channel) {
    Ending ending;
    Recorder recorder(channel);
    try {
        if (!recorder.begin()) return;
        XmlStream xml(recorder);
        ExpandingThread expanding;
        try {
            expanding.thread = std::thread(expand, std::ref(zip), std::cref(name), std::ref(expanding.pieces));
        } catch (const std::system_error&) {
            // No thread to be had: the part is expanded here, piece by piece.
            ending.status = zip.read(name, [&](std::string_view piece) {
                if (!recorder.piece(piece.size())) return false;
                if (xml.feed(piece)) return true;
                ending.malformed = true;
                return false;
            });
            expanding.pieces.finish(ending.status, false);
        }
        // As a read of the archive that hands each piece to the parser: one the parser refuses
        // ends the read there, with the archive's part as yet unharmed.
        std::string piece;
        bool refused = false;
        while (!refused && expanding.pieces.pop(piece)) {
            if (!recorder.piece(piece.size())) {
                refused = true;
            } else if (!xml.feed(piece)) {
                ending.malformed = true;
                refused = true;
            }
        }
        if (refused) {
            expanding.pieces.stop();
        } else {
            if (expanding.pieces.outOfMemory()) throw std::bad_alloc();
            ending.status = expanding.pieces.status();
        }
        if (recorder.stopRequested) return;  // the reader stopped: nothing more is read
        if (ending.status == ZipReader::Status::kOk && !ending.malformed && !xml.finish()) ending.malformed = true;
        ending.doctype = xml.refusedDoctype();
    } catch (const std::bad_alloc&) {
        ending = Ending{};
        ending.outOfMemory = true;
    }
    try {
        recorder.done(ending);
    } catch (const std::bad_alloc&) {
        // The reader finds the end of the batches and takes it for memory run out.
        channel.send(nullptr, true);
    }
}

// Reads a batch's records in turn.
class BatchReader {
public:
    explicit BatchReader(const Batch& b) : p_(b.bytes.data()), end_(b.bytes.data() + b.bytes.size()) {}
    bool more() const { return p_ < end_; }
    Record record() { return static_cast<Record>(*p_++); }
    template <class T>
    T value() {
        T v;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    std::string_view text() {
        const uint32_t n = value<uint32_t>();
        std::string_view t(p_, n);
        p_ += n;
        return t;
    }

private:
    const char* p_;
    const char* end_;
};

// The parsing thread, stopped and joined however the read ends.
struct ParsingThread {
    Channel channel;
    std::thread thread;
    ~ParsingThread() {
        channel.stop();
        if (thread.joinable()) thread.join();
    }
};
}  // namespace

bool archiveUsable(ZipReader& zip, SheetFiller& filler) {
    if (zip.status() == ZipReader::Status::kOk) return true;
    refuseFor(zip.status(), filler);
    return false;
}

namespace {
// The part parsed on this thread, where no other thread is to be had.
bool readPartHere(ZipReader& zip, const std::string& name, XmlHandler& handler, SheetFiller& filler) {
    XmlStream xml(handler);
    bool malformed = false;
    ZipReader::Status s = zip.read(name, [&](std::string_view piece) {
        if (!filler.partBytesRead(piece.size())) return false;
        if (xml.feed(piece)) return true;
        malformed = true;
        return false;
    });
    if (filler.stopped()) return false;
    if (s != ZipReader::Status::kOk) {
        refuseFor(s, filler);
        return false;
    }
    if (malformed || !xml.finish()) {
        if (filler.stopped()) return false;
        filler.refuse(xml.refusedDoctype() ? exchange_texts::doctypeRefused() : exchange_texts::notABook());
        return false;
    }
    return true;
}
}  // namespace

bool readPart(ZipReader& zip, const std::string& name, XmlHandler& handler, SheetFiller& filler) {
    ParsingThread parsing;
    try {
        parsing.thread = std::thread(parse, std::ref(zip), std::cref(name), std::ref(parsing.channel));
    } catch (const std::system_error&) {
        return readPartHere(zip, name, handler, filler);
    }
    // As the parse on this thread would go: a piece counted before its elements, the handler's
    // stop the end of the part as malformed XML would be.
    Ending ending;
    bool ended = false;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    while (!ended) {
        std::unique_ptr<Batch> batch = parsing.channel.fullBatch();
        if (!batch) throw std::bad_alloc();
        BatchReader in(*batch);
        while (in.more() && !ended) {
            switch (in.record()) {
            case kPiece:
                if (!filler.partBytesRead(static_cast<size_t>(in.value<uint64_t>()))) ended = true;
                break;
            case kStart: {
                const std::string_view element = in.text();
                attributes.resize(in.value<uint32_t>());
                for (auto& [key, value] : attributes) {
                    key = in.text();
                    value = in.text();
                }
                handler.start(element, attributes);
                break;
            }
            case kEnd: handler.end(in.text()); break;
            case kText: handler.text(in.text()); break;
            case kDone:
                ending = in.value<Ending>();
                ended = true;
                break;
            }
            if (handler.stopRequested && !ended) {
                ending.malformed = true;
                ended = true;
            }
        }
        parsing.channel.giveBack(std::move(batch));
    }
    if (ending.outOfMemory) throw std::bad_alloc();
    if (filler.stopped()) return false;
    if (ending.status != ZipReader::Status::kOk) {
        refuseFor(ending.status, filler);
        return false;
    }
    if (ending.malformed) {
        filler.refuse(ending.doctype ? exchange_texts::doctypeRefused() : exchange_texts::notABook());
        return false;
    }
    return true;
}
