#pragma once
// The free-notification list of a component that others hold plain links
// to: each party asks to be told when the component goes away, so that it
// can clear its link, and withdraws the request when it drops the link or
// goes away first.
#include <functional>
#include <utility>
#include <vector>

namespace core {

template <typename T>
class TNotificacoesLiberacao {
public:
    using TNotificar = std::function<void(T* AComponent)>;

    // Asking again with the same party replaces its handler.
    void Registrar(const void* AInteressado, TNotificar ANotificar) {
        for (auto& n : FLista)
            if (n.first == AInteressado) {
                n.second = std::move(ANotificar);
                return;
            }
        FLista.emplace_back(AInteressado, std::move(ANotificar));
    }

    void Remover(const void* AInteressado) {
        for (auto it = FLista.begin(); it != FLista.end(); ++it)
            if (it->first == AInteressado) {
                FLista.erase(it);
                return;
            }
    }

    // Calls each handler once with the component going away. The list is
    // taken out first: a handler may withdraw its request.
    void Notificar(T* AComponente) {
        auto lista = std::move(FLista);
        FLista.clear();
        for (auto& n : lista)
            if (n.second) n.second(AComponente);
    }

private:
    std::vector<std::pair<const void*, TNotificar>> FLista;
};

} // namespace core
