// Runs of the recalculation queue evaluated on several cores: the workers, and the run's
// bounds, evaluation and storing in queue order.
#include "formula/recalc_parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "model/cell_book.h"
#include "model/checks.h"
#include "model/usable_cores.h"
#include "formula/evaluator.h"
#include "formula/functions.h"

namespace formula {

namespace {

std::atomic<int> configuredThreads{0};
std::atomic<bool> everyRunGoes{false};
std::atomic<uint64_t> evaluatedInRuns{0};

// The threads a run uses; 0: no runs at all.
int threadsWanted() {
    // The mask is the one the process was started with (taskset); asked once, not per hold.
    static const int cores = static_cast<int>(usableCores());
    const int t = configuredThreads.load(std::memory_order_relaxed);
    return t > 0 ? t : t < 0 ? 0 : cores;
}

// A cell evaluated one by one in less than this gains nothing from a run: looking at its readers
// and handing it over cost about as much.
constexpr int64_t kWorthNanoseconds = 2000;
// A run is sized to keep the cores busy about this long, so that the hand-over is paid for and
// the book is still let go often.
constexpr int64_t kRunNanoseconds = 4'000'000;
constexpr size_t kMostInRun = 8192;

// Workers shared by the recalculation threads of every book; one book's run at a time uses them
// (another book meanwhile evaluates one by one). Never destroyed: the threads wait for work
// until the process ends.
class Workers {
public:
    static Workers& shared() {
        static Workers* workers = new Workers;
        return *workers;
    }
    // Held while a run uses the workers.
    std::mutex& use() { return use_; }
    // Runs job(participant) on the calling thread (participant 0) and on count - 1 workers, and
    // returns when all have returned. The caller holds use().
    template <typename Job>
    void run(int count, Job& job) {
        if (count <= 1) {
            job(0);
            return;
        }
        grow(count - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            call_ = [](void* j, int participant) { (*static_cast<Job*>(j))(participant); };
            job_ = &job;
            wanted_ = std::min(count - 1, static_cast<int>(threads_));
            running_ = wanted_;
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
    }

private:
    void grow(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            while (static_cast<int>(threads_) < count) {
                const int index = static_cast<int>(threads_);
                // From the generation before the run about to start, which it must not miss.
                const uint64_t seen = generation_;
                std::thread([this, index, seen] { work(index, seen); }).detach();
                ++threads_;
            }
        } catch (const std::exception&) {
            // No more threads to be had: the run goes with those there are.
        }
    }
    void work(int index, uint64_t seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (index >= wanted_) continue;  // this run uses fewer
            void* job = job_;
            void (*call)(void*, int) = call_;
            lock.unlock();
            call(job, index + 1);
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    std::mutex use_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    size_t threads_ = 0;
    uint64_t generation_ = 0;
    int wanted_ = 0, running_ = 0;
    void* job_ = nullptr;
    void (*call_)(void*, int) = nullptr;
};

bool callsPlugin(const Cell& cell) {
    // A plug-in's function is the plug-in's own code, which may not be safe to call from two
    // threads at once.
    const FormulaCode& code = cell.code();
    for (int32_t i = 0; i < code.size(); ++i)
        if (code[i].kind == kEntryPlugin) return true;
    return false;
}

}  // namespace

void setParallelEvaluation(int threads, bool everyRun) {
    configuredThreads.store(std::max(-1, threads), std::memory_order_relaxed);
    everyRunGoes.store(everyRun, std::memory_order_relaxed);
}

uint64_t cellsEvaluatedInRuns() { return evaluatedInRuns.load(std::memory_order_relaxed); }

void ParallelRuns::noteOneByOne(int cells, int64_t nanoseconds) {
    if (cells <= 0) return;
    perCell_ = nanoseconds / cells;
    skip_ = std::max<int64_t>(0, skip_ - cells);
}

bool ParallelRuns::worthTrying() const {
    if (skip_ > 0 || (perCell_ < kWorthNanoseconds && !everyRunGoes.load(std::memory_order_relaxed))) return false;
    return threadsWanted() >= 1;
}

bool ParallelRuns::worthTrying(int cells, std::chrono::steady_clock::time_point since) const {
    // Much longer than a run's look ahead costs: at the head of a long queue it pays at once.
    // The clock is read last, where the rest allows a run.
    constexpr std::chrono::microseconds kLong{50};
    return skip_ <= cells && threadsWanted() >= 2 && std::chrono::steady_clock::now() - since >= kLong;
}

void ParallelRuns::tooShort() {
    if (everyRunGoes.load(std::memory_order_relaxed)) return;  // tried at every cell
    skip_ = backoff_;
    backoff_ = std::min<int64_t>(backoff_ * 2, int64_t{1} << 16);
}

size_t ParallelRuns::boundRun(CellBook& book, size_t most, int threads, size_t& windowCount) {
    entries_.clear();
    book.peekRecalc(entries_, most);
    // The run ends before the first cell that reads one before it, or comes again.
    readersOfRun_.clear();
    inRun_.clear();
    tasks_.clear();
    windows_.clear();
    windowCount = 0;
    size_t end = 0;
    for (; end < entries_.size(); ++end) {
        Cell* c = entries_[end];
        if (!c || c->code().empty()) continue;  // evaluated to no effect
        if (readersOfRun_.count(c) || !inRun_.insert(c).second || callsPlugin(*c)) break;
        Window w;
        w.is = columnWindowSum(*c, w.window);
        // On one core only windows gain, summed side by side.
        if (threads == 1 && !w.is) break;
        windowCount += w.is;
        windows_.push_back(w);
        tasks_.push_back(c);
        for (Cell* d : c->dependents()) readersOfRun_.insert(d);
        readers_.clear();
        book.rangeRefs.collectCovering(c->address, readers_);
        readersOfRun_.insert(readers_.begin(), readers_.end());
    }
    return end;
}

bool ParallelRuns::evaluateRun(CellBook& book, int threads, size_t windowCount, std::vector<Result>& results) {
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    // Taken kWindowsTogether at a time, so that windows side by side in the queue are summed
    // together.
    const size_t step = windowCount > 1 ? kWindowsTogether : 1;
    const auto halt = [&] {
        stop.store(true, std::memory_order_relaxed);
        return false;
    };
    // Evaluates tasks_[i] and the windows of its column that follow it, up to to: false where
    // the run must stop.
    const auto evaluateAt = [&](size_t& i, size_t to) {
        if (stop.load(std::memory_order_relaxed) || book.othersWaiting()) return halt();
        size_t together = 0;
        ColumnWindow group[kWindowsTogether];
        while (i + together < to && windows_[i + together].is &&
               windows_[i + together].window.column == windows_[i].window.column &&
               windows_[i + together].window.page == windows_[i].window.page) {
            group[together] = windows_[i + together].window;
            ++together;
        }
        if (together > 0) {
            int statuses[kWindowsTogether];
            Value values[kWindowsTogether];
            sumColumnWindows(book.cells, group, static_cast<int>(together), statuses, values);
            for (size_t k = 0; k < together; ++k) {
                results[i + k].status = statuses[k];
                results[i + k].value = values[k];
                results[i + k].done = true;
            }
            i += together;
            return true;
        }
        Result& r = results[i];
        try {
            r.status = computeFormula(book, *tasks_[i], stop, r.value);
        } catch (...) {
            // Left for the evaluation one by one, which meets the failure where it belongs.
            return halt();
        }
        if (r.status == kEvaluationGaveWay) return halt();
        r.done = true;
        ++i;
        return true;
    };
    auto job = [&](int) {
        while (!stop.load(std::memory_order_relaxed)) {
            if (book.othersWaiting()) {
                halt();
                return;
            }
            const size_t from = next.fetch_add(step, std::memory_order_relaxed);
            if (from >= tasks_.size()) return;
            const size_t to = std::min(tasks_.size(), from + step);
            for (size_t i = from; i < to;)
                if (!evaluateAt(i, to)) return;
        }
    };
    Workers::shared().run(std::min(threads, static_cast<int>(tasks_.size())), job);
    return stop.load(std::memory_order_relaxed);
}

ParallelRuns::Outcome ParallelRuns::storeRun(CellBook& book, size_t end, size_t finished, std::vector<Result>& results) {
    Outcome out;
    size_t task = 0;
    for (size_t e = 0; e < end; ++e) {
        Cell* c = entries_[e];
        const bool evaluated = c && !c->code().empty();
        if (evaluated && task == finished) break;
        Cell* taken = book.takeRecalc();
        VELMOR_CHECK(taken == c);
        if (taken != c) {  // never, as the book was held throughout; but never a result in the wrong cell
            if (taken) evaluateFormula(book, *taken);
            ++out.taken;
            break;
        }
        if (evaluated) {
            storeOutcome(book, *taken, results[task].status, results[task].value);
            ++task;
        }
        ++out.taken;
    }
    evaluatedInRuns.fetch_add(task, std::memory_order_relaxed);
    return out;
}

ParallelRuns::Outcome ParallelRuns::run(CellBook& book) {
    const bool everyRun = everyRunGoes.load(std::memory_order_relaxed);
    const int threads = threadsWanted();
    std::unique_lock<std::mutex> using_(Workers::shared().use(), std::try_to_lock);
    if (!using_.owns_lock()) {  // another book's run has them
        skip_ = 32;
        return {};
    }
    const size_t most =
        everyRun ? 256
                 : static_cast<size_t>(std::clamp<int64_t>(kRunNanoseconds * threads / std::max<int64_t>(perCell_, 1),
                                                           int64_t{8} * threads, static_cast<int64_t>(kMostInRun)));
    size_t windowCount = 0;
    const size_t end = boundRun(book, most, threads, windowCount);
    if (tasks_.size() < (everyRun || threads == 1 ? size_t{2} : size_t{2} * static_cast<size_t>(threads))) {
        if (end < entries_.size())
            tooShort();  // cut short by a reader: the cells after it may be the same
        else
            skip_ = std::max<int64_t>(skip_, static_cast<int64_t>(entries_.size()));  // the end of the queue
        return {};
    }

    std::vector<Result> results(tasks_.size());
    const auto started = std::chrono::steady_clock::now();
    const bool interrupted = evaluateRun(book, threads, windowCount, results);
    const int64_t spent =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    using_.unlock();

    // The prefix evaluated whole is taken and stored, entry by entry as the queue gives them.
    size_t finished = 0;
    while (finished < tasks_.size() && results[finished].done) ++finished;
    Outcome out = storeRun(book, end, finished, results);
    out.interrupted = interrupted;
    if (finished == 0 || (out.interrupted && finished < static_cast<size_t>(threads))) {
        // Nothing or little came of it (an edit or a reader at once, a failure): the next cell
        // goes one by one, which lets readers in within it and so always gets on. Where readers
        // come faster than the cells are done (long cells in a window being painted), cells go
        // one by one for a growing while: a run would lose more than it gains.
        skip_ = std::max<int64_t>(skip_, 1);
        if (out.interrupted) tooShort();
    } else {
        backoff_ = 64;
        perCell_ = spent * std::min(threads, static_cast<int>(tasks_.size())) / static_cast<int64_t>(finished);
    }
    return out;
}

}  // namespace formula
