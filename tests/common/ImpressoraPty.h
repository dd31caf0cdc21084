#pragma once
// A pseudo-terminal that plays a receipt printer on its serial line. The
// code under test opens the terminal's slave side as a serial port; a thread
// holds the master side, records every byte the port sends and answers the
// requests it was given: each request has a list of answers used in turn
// (the last one repeats), and an answer of std::nullopt keeps the printer
// silent so the reader's time-out runs out.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pdvtest {

class ImpressoraPty {
public:
    ImpressoraPty() {
        mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0)
            throw std::runtime_error("posix_openpt failed");
        escravo_ = ::ptsname(mestre_);
        // Keep one slave descriptor open so the master never reads EIO while
        // the port under test is closed between sends.
        guarda_ = ::open(escravo_.c_str(), O_RDWR | O_NOCTTY);
        thread_ = std::thread([this] { Rodar(); });
    }
    ~ImpressoraPty() {
        parar_ = true;
        thread_.join();
        ::close(guarda_);
        ::close(mestre_);
    }
    ImpressoraPty(const ImpressoraPty&) = delete;
    ImpressoraPty& operator=(const ImpressoraPty&) = delete;

    const std::string& Dispositivo() const { return escravo_; }
    std::string Porta() const { return "serial:" + escravo_ + ":9600,8,N,1,none"; }

    void Responder(const std::string& pedido, std::vector<std::optional<std::string>> respostas) {
        std::lock_guard<std::mutex> l(m_);
        respostas_[pedido] = {std::move(respostas), 0};
    }
    std::string Recebido() {
        std::lock_guard<std::mutex> l(m_);
        return recebido_;
    }
    // What the printer received, once it holds trecho (or after a minute
    // without it): the line delivers in its own time on a loaded machine.
    std::string AguardarRecebido(const std::string& trecho) {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (;;) {
            std::string r = Recebido();
            if (r.find(trecho) != std::string::npos || std::chrono::steady_clock::now() >= limite) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void LimparRecebido() {
        std::lock_guard<std::mutex> l(m_);
        recebido_.clear();
    }
    int Pedidos(const std::string& pedido) {
        std::lock_guard<std::mutex> l(m_);
        auto it = respostas_.find(pedido);
        return it == respostas_.end() ? 0 : static_cast<int>(it->second.usadas);
    }

private:
    struct Roteiro {
        std::vector<std::optional<std::string>> respostas;
        size_t usadas = 0;
    };

    void Rodar() {
        std::string pendente;
        while (!parar_) {
            struct pollfd p = {mestre_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[512];
            ssize_t n = ::read(mestre_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> l(m_);
            recebido_.append(buf, static_cast<size_t>(n));
            pendente.append(buf, static_cast<size_t>(n));
            for (;;) {
                size_t melhor = std::string::npos;
                Roteiro* escolhido = nullptr;
                size_t tamanho = 0;
                for (auto& [pedido, roteiro] : respostas_) {
                    size_t pos = pendente.find(pedido);
                    if (pos != std::string::npos && (pos < melhor || (pos == melhor && pedido.size() > tamanho))) {
                        melhor = pos;
                        escolhido = &roteiro;
                        tamanho = pedido.size();
                    }
                }
                if (!escolhido) break;
                pendente.erase(0, melhor + tamanho);
                const auto& r = escolhido->respostas[std::min(escolhido->usadas, escolhido->respostas.size() - 1)];
                ++escolhido->usadas;
                if (r) (void)!::write(mestre_, r->data(), r->size());
            }
        }
    }

    int mestre_ = -1;
    int guarda_ = -1;
    std::string escravo_;
    std::thread thread_;
    std::atomic<bool> parar_{false};
    std::mutex m_;
    std::map<std::string, Roteiro> respostas_;
    std::string recebido_;
};

} // namespace pdvtest
