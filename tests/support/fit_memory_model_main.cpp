// Fits the memory model to the grades on its standard input, as the program fits a learner's
// grade log, so that the reference optimizer's tests can hold our weights against theirs:
//   {"words": [[[day, grade], ...], ...]}   ->   {"weights": [21 numbers], "seconds": s}
#include <chrono>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "learning/memory_fit.hpp"

int main() {
    using namespace quillory::learning;
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const nlohmann::json log = nlohmann::json::parse(input, nullptr, false);
    if (log.is_discarded() || !log.contains("words")) {
        std::cerr << "fit_memory_model: expected {\"words\": [[[day, grade], ...], ...]}\n";
        return 2;
    }
    std::vector<GradeHistory> words;
    for (const auto& word : log["words"]) {
        GradeHistory& grades = words.emplace_back();
        for (const auto& graded : word)
            grades.push_back({graded.at(0).get<std::int64_t>(), static_cast<Grade>(graded.at(1).get<int>())});
    }
    FitControl control;
    control.threads = std::max(1U, std::thread::hardware_concurrency());
    const auto started = std::chrono::steady_clock::now();
    const auto fitted = fit_weights(words, control);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!fitted) {
        std::cerr << "fit_memory_model: " << fitted.error() << "\n";
        return 1;
    }
    std::cout << nlohmann::json{{"weights", *fitted}, {"seconds", took.count()}}.dump() << "\n";
    return 0;
}
