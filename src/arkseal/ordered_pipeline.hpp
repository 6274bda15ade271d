#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace k5::arkseal {

// Items made in order by one producer thread, worked on by several threads at once, and handed to one
// consumer in the order they were made. At most `window` items exist at a time, which bounds memory;
// their buffers are reused from item to item. An item carries an error instead of a result when its
// making or working failed; the consumer meets errors in stream order, like a sequential run would.
// Optionally the workers run two more steps per item: `in_turn`, one item at a time in stream order,
// then `after`, again in parallel. Once an item carries an error, later items skip both.
template <class Item>
class OrderedPipeline {
public:
    using Work = std::function<void(Item&, std::size_t worker)>;

    OrderedPipeline(std::size_t workers, std::size_t window, Work work, Work in_turn = nullptr, Work after = nullptr)
        : slots_(std::max<std::size_t>(window, 2)),
          work_(std::move(work)),
          in_turn_(std::move(in_turn)),
          after_(std::move(after)) {
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] { work_loop(i); });
    }

    ~OrderedPipeline() {
        stop();
        if (producer_.joinable()) producer_.join();
        for (auto& t : threads_) t.join();
    }

    // Runs `produce` on a thread of its own; what it throws reaches the consumer as the last item.
    void start_producer(std::function<void()> produce) {
        producer_ = std::jthread([this, produce = std::move(produce)] {
            try {
                produce();
            } catch (...) {
                publish_error(std::current_exception());
            }
            finish();
        });
    }

    // Hands every item to `use` in order on the calling thread; rethrows the first error met.
    template <class Use>
    void consume(Use&& use) {
        while (Item* item = next()) {
            if (item->error) std::rethrow_exception(item->error);
            use(*item);
            release();
        }
    }

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // Producer: the next free item (its error cleared), or null once the pipeline was stopped.
    Item* acquire() {
        std::unique_lock lock(mu_);
        free_cv_.wait(lock, [&] { return stopped_ || acquired_ - consumed_ < slots_.size(); });
        if (stopped_) return nullptr;
        Slot& s = slots_[acquired_++ % slots_.size()];
        s.done = false;
        s.item.error = nullptr;
        return &s.item;
    }
    // Producer: hands the item acquired last on to the workers.
    void publish() {
        std::lock_guard lock(mu_);
        ++published_;
        work_cv_.notify_one();
    }
    // Producer: an item that only carries `error`.
    void publish_error(std::exception_ptr error) {
        if (Item* item = acquire()) {
            item->error = error;
            publish();
        }
    }
    // Producer: nothing more will come.
    void finish() {
        std::lock_guard lock(mu_);
        finished_ = true;
        done_cv_.notify_all();
    }

    // Consumer: the next item in order once it is worked, or null after finish() when all are consumed.
    // The item stays valid until release().
    Item* next() {
        std::unique_lock lock(mu_);
        done_cv_.wait(lock, [&] {
            return stopped_ || (consumed_ < published_ && slots_[consumed_ % slots_.size()].done) ||
                   (finished_ && consumed_ == published_);
        });
        if (stopped_ || consumed_ == published_) return nullptr;
        return &slots_[consumed_ % slots_.size()].item;
    }
    void release() {
        std::lock_guard lock(mu_);
        ++consumed_;
        free_cv_.notify_one();
    }

    // Wakes and ends everyone; the producer's acquire() then answers null.
    void stop() {
        std::lock_guard lock(mu_);
        stopped_ = true;
        free_cv_.notify_all();
        work_cv_.notify_all();
        done_cv_.notify_all();
        for (auto& s : slots_) s.turn_cv.notify_all();
    }

private:
    struct Slot {
        Item item;
        bool done = false;
        std::condition_variable turn_cv;  // wakes the worker waiting for this slot's turn alone
    };

    void work_loop(std::size_t worker) {
        while (true) {
            std::uint64_t seq;
            {
                std::unique_lock lock(mu_);
                work_cv_.wait(lock, [&] { return stopped_ || taken_ < published_; });
                if (stopped_) return;
                seq = taken_++;
            }
            Slot& s = slots_[seq % slots_.size()];
            run(work_, s.item, worker);
            if (in_turn_ && !take_turn(seq, s.item, worker)) return;
            std::lock_guard lock(mu_);
            s.done = true;
            if (seq == consumed_) done_cv_.notify_all();
        }
    }

    void run(const Work& step, Item& item, std::size_t worker) {
        if (item.error) return;
        try {
            step(item, worker);
        } catch (...) {
            item.error = std::current_exception();
        }
    }

    // Waits for the item's turn, runs `in_turn` and hands the turn on, then runs `after`. False once
    // stopped.
    bool take_turn(std::uint64_t seq, Item& item, std::size_t worker) {
        bool skip;
        {
            std::unique_lock lock(mu_);
            slots_[seq % slots_.size()].turn_cv.wait(lock, [&] { return stopped_ || turn_ == seq; });
            if (stopped_) return false;
            skip = broken_;
        }
        if (!skip) run(in_turn_, item, worker);
        {
            std::lock_guard lock(mu_);
            if (item.error) broken_ = true;
            ++turn_;
            slots_[turn_ % slots_.size()].turn_cv.notify_one();
        }
        if (!skip && after_) run(after_, item, worker);
        return true;
    }

    std::mutex mu_;
    std::condition_variable free_cv_, work_cv_, done_cv_;
    std::vector<Slot> slots_;
    Work work_, in_turn_, after_;
    std::vector<std::jthread> threads_;
    std::jthread producer_;
    std::uint64_t acquired_ = 0, published_ = 0, taken_ = 0, consumed_ = 0, turn_ = 0;
    bool finished_ = false, stopped_ = false, broken_ = false;
};

// Worker threads for one call: as many as the machine has cores, at most 8.
std::size_t pipeline_workers();

}  // namespace k5::arkseal
