#pragma once
// Peak memory of a step, for the benchmarks' memory counters (Linux).
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_memoria {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when unknown.
inline double StatusKB(const std::string& campo) {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.compare(0, campo.size() + 1, campo + ":") == 0) return std::atof(linha.c_str() + campo.size() + 1);
    return 0;
}

// The peak resident size while the step runs over the resident size before
// it, in bytes.
template <class F>
double PicoAcima(F&& passo) {
    std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again from the current size
    const double antes = StatusKB("VmRSS");
    passo();
    return (StatusKB("VmHWM") - antes) * 1024;
}

} // namespace bench_memoria
