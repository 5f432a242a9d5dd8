// Who may use the live panel: a request made to the server by its own name
// (its Host 127.0.0.1:PORT or localhost:PORT), and, if it changes anything,
// from the panel's own page or no page (its Origin). A page of another host
// name that its owner bound to 127.0.0.1 names its own, and is refused.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/http_exchange.h"

namespace panelhost {

class OwnNames {
public:
    explicit OwnNames(uint16_t port);  // without ":PORT" on port 80, as browsers write it

    bool host(std::string_view host) const;      // any case
    bool origin(std::string_view origin) const;  // "http://" and one of the names
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;  // 127.0.0.1:PORT, localhost:PORT
};

// Empty when `request` may be answered; else the refusal: 400 for no Host or
// several, 421 for another's, 403 for a POST of another page.
std::optional<Reply> refusal(const Request& request, const OwnNames& own);

}  // namespace panelhost
