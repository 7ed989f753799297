#include "posix/child_heads.hpp"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace intake::platform::posix {
namespace {

// A slot holds 0 (free), a head's id, or its negation once a handler has claimed it. Blocks
// are added in front as more heads live at once, and never freed: a handler may be walking them.
struct Block {
    static constexpr int size = 64;
    std::atomic<pid_t> slots[size] = {};
    Block* next = nullptr;
};
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<Block*>::is_always_lock_free);

std::atomic<Block*> first{nullptr};
std::atomic<bool> any_child{false};

}  // namespace

void note_child_started() noexcept {
    any_child.store(true);
}

bool started_a_child() noexcept {
    return any_child.load();
}

void remember_child_head(pid_t head) {
    note_child_started();
    for (Block* block = first.load(); block != nullptr; block = block->next) {
        for (auto& slot : block->slots) {
            pid_t free = 0;
            if (slot.load(std::memory_order_relaxed) == 0 &&
                slot.compare_exchange_strong(free, head)) {
                return;
            }
        }
    }
    auto* block = new Block();
    block->slots[0].store(head);
    block->next = first.load();
    while (!first.compare_exchange_weak(block->next, block)) {
    }
}

void forget_child_head(pid_t head) {
    for (Block* block = first.load(); block != nullptr; block = block->next) {
        for (auto& slot : block->slots) {
            pid_t expected = head;
            if (slot.compare_exchange_strong(expected, 0)) {
                return;
            }
            if (expected == -head) {
                // A handler is ending the process and may still signal this id: it must not
                // be reaped, and so given to another process, before the end.
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            }
        }
    }
}

void end_child_groups_now() noexcept {
    for (Block* block = first.load(); block != nullptr; block = block->next) {
        for (auto& slot : block->slots) {
            pid_t head = slot.load();
            if (head > 0 && slot.compare_exchange_strong(head, -head)) {
                ::kill(-head, SIGKILL);
                ::kill(head, SIGKILL);
            }
        }
    }
}

}  // namespace intake::platform::posix
