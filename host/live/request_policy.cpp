/*
 * Checks a request's Host and Origin headers and gives back either a finished error reply or
 * nothing, which lets the request go on to the routes. The accepted names are built once from the
 * port and afterwards only compared, so refusal() keeps no state between requests. The Host is
 * judged first, for every method, and the Origin only for methods other than GET and HEAD.
 */
#include "live/request_policy.h"

#include "base/words.h"

namespace panelhost {

OwnNames::OwnNames(uint16_t port) {
    const std::string port_part = port == 80 ? "" : ":" + std::to_string(port);
    // refusal() quotes the front and back of this list as the whole of it.
    names_ = {"127.0.0.1" + port_part, "localhost" + port_part};
}

bool OwnNames::host(std::string_view host) const {
    for (const std::string& n : names_)
        if (same_ignoring_case(host, n)) return true;
    return false;
}

bool OwnNames::origin(std::string_view origin) const {
    constexpr std::string_view scheme = "http://";
    return origin.size() > scheme.size() && same_ignoring_case(origin.substr(0, scheme.size()), scheme) &&
           host(origin.substr(scheme.size()));
}

std::optional<Reply> refusal(const Request& request, const OwnNames& own) {
    const size_t hosts = request.hosts.size();
    if (hosts != 1)
        return error_reply(HttpStatus::BadRequest, hosts ? "the request has " + std::to_string(hosts) +
                                                               " Host headers; one names the server"
                                                         : "the request has no Host header");
    const std::string& host = request.hosts.front();
    const std::string& first = own.names().front();
    if (!own.host(host))
        return error_reply(HttpStatus::MisdirectedRequest, "Host \"" + host + "\" is not this panel's: it answers to " +
                                                               first + " and " + own.names().back() + " only");
    // These pass whatever their Origin, so their handlers must change nothing.
    if (request.method == Method::Get || request.method == Method::Head) return {};
    // With no Origin the loop has nothing to refuse; with several, each must be the panel's own.
    for (const std::string& origin : request.origins)
        if (!own.origin(origin))
            return error_reply(HttpStatus::Forbidden, "a page of \"" + origin +
                                                          "\" may not drive the panel; only its own (http://" + first +
                                                          ") may");
    return {};
}

}  // namespace panelhost
