// granulon-bin's run timed inside its own process, the way the page's worker
// times the same run compiled to WebAssembly: RunProgram on the same
// arguments, again and again, in the current folder.
//   granulon-run-timed RUNS ARGUMENT... INPUT
// Prints the median and the fastest run in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Messages.h"
#include "Program.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: granulon-run-timed RUNS ARGUMENT... INPUT\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::string> arguments = {"granulon-bin"};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    granulon::cli::UseTheLocalesLanguage();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (granulon::cli::RunProgram(arguments) != 0) return 1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %.3f\n", times[times.size() / 2], times.front());
    return 0;
}
