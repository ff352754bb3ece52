#include "cleaning/archive/work_from_both_ends.hpp"

#include <exception>
#include <mutex>
#include <new>
#include <optional>

#include "workers/worker_pool.hpp"

namespace quenwick {

namespace {

class SharedItems {
public:
    explicit SharedItems(std::size_t count) : back_(count) {}

    // Once an item has failed, only the items before it are still taken, so that the failure
    // rethrown is the one that taking them in turn meets first.
    std::optional<std::size_t> take(bool from_back) {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (front_ == back_) return std::nullopt;
        const std::size_t item = from_back ? back_ - 1 : front_;
        if (failure_ && item >= failed_item_) return std::nullopt;
        if (from_back) {
            --back_;
        } else {
            ++front_;
        }
        return item;
    }

    void fail(std::size_t item, std::exception_ptr failure) {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!failure_ || item < failed_item_) {
            failed_item_ = item;
            failure_ = std::move(failure);
        }
    }

    void rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    std::size_t front_ = 0;
    std::size_t back_;
    std::size_t failed_item_ = 0;
    std::exception_ptr failure_;
};

void work(SharedItems& items, const std::function<void(std::size_t, bool)>& job, bool second) {
    while (const std::optional<std::size_t> item = items.take(second)) {
        try {
            job(*item, second);
        } catch (...) {
            items.fail(*item, std::current_exception());
        }
    }
}

}  // namespace

void work_from_both_ends(std::size_t count, const std::function<void(std::size_t, bool)>& job) {
    SharedItems items(count);
    std::optional<PooledTask> second;
    if (count > 1) {
        try {
            second.emplace([&] { work(items, job, true); });
        } catch (const std::bad_alloc&) {  // no memory to spare: all go on this one
        }
    }
    work(items, job, false);
    // A second side that no pool thread took by now finds nothing left.
    if (second) second->wait();
    items.rethrow();
}

}  // namespace quenwick
