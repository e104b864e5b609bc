#include "platform/print/JobNews.h"

#include <mutex>
#include <utility>

namespace print {

namespace {

// Never destroyed: a thread following a job may tell its news while the
// program ends.
struct Board {
    std::mutex lock;
    std::vector<JobNews> news;
    std::function<void()> wake;
};

Board& board() {
    static Board* const b = new Board;
    return *b;
}

} // namespace

void tellJobNews(JobNews news) {
    Board& b = board();
    const std::lock_guard<std::mutex> lock(b.lock);
    b.news.push_back(std::move(news));
    if (b.wake) b.wake();
}

std::vector<JobNews> takeJobNews() {
    Board& b = board();
    const std::lock_guard<std::mutex> lock(b.lock);
    return std::exchange(b.news, {});
}

void setJobNewsWaker(std::function<void()> wake) {
    Board& b = board();
    const std::lock_guard<std::mutex> lock(b.lock);
    b.wake = std::move(wake);
}

} // namespace print
