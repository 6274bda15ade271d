/*
 * Talks to a WebDAV collection through one HttpClient, each sync object a file in that collection.
 * The constructor ensures the base address ends in "/", and every object call appends the escaped
 * object name to it. list reads the hrefs of a Depth: 1 PROPFIND and keeps only those that pass
 * is_object_name. put writes only where no file exists yet. check creates a missing collection,
 * then writes and deletes a probe file.
 */
#include "sync/webdav_backend.hpp"

#include <algorithm>

#include "sync/listing_bound.hpp"
#include "sync/sealed_object.hpp"
#include "sync/xml_texts.hpp"

namespace k5::sync {
namespace {

// Asks only for each member's resource type, because the answer's hrefs are all that list reads.
constexpr std::string_view kPropfind =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/></d:prop></d:propfind>)";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The last segment of an href ("/dav/k5/k5c-abc" or "http://host/dav/k5/k5c-abc/"), decoded.
std::string last_segment(std::string href) {
    while (!href.empty() && href.back() == '/') href.pop_back();
    return url_unescape(href.substr(href.find_last_of('/') + 1));
}

}  // namespace

WebDavBackend::WebDavBackend(std::string url, std::string user, SecretText password)
    : url_(std::move(url)), http_(HttpAuth{std::move(user), std::move(password), {}}) {
    check_base_url(url_);
    // Object names are appended straight after this address, so it must end in a slash.
    if (url_.back() != '/') url_ += '/';
}

AppError WebDavBackend::refused(const std::string& method, const std::string& url, long status) const {
    return backend_error("WebDAV answered " + status_text(status) + " to " + method + " " + url);
}

std::vector<std::string> WebDavBackend::list() {
    ListingBound bound("the WebDAV listing");
    auto r = http_.send("PROPFIND", url_, {"Depth: 1", "Content-Type: application/xml; charset=utf-8"},
                        bytes_of(kPropfind), kMaxListingBytes);
    if (r.status != 207) throw refused("PROPFIND", url_, r.status);
    bound.page();
    const std::string_view xml(reinterpret_cast<const char*>(r.body.data()), r.body.size());
    auto hrefs = xml_texts(xml, "href", "The WebDAV listing");
    // A Depth: 1 answer also lists the collection itself, so one fewer entry is counted. min keeps
    // an empty answer at zero instead of wrapping.
    bound.entries(hrefs.size() - std::min<std::size_t>(hrefs.size(), 1));  // the collection itself
    std::vector<std::string> out;
    for (auto& href : hrefs)
        if (auto name = last_segment(href); is_object_name(name)) out.push_back(std::move(name));
    return out;
}

std::vector<std::uint8_t> WebDavBackend::get(const std::string& name) {
    const auto url = url_ + url_escape(name);
    HttpResponse r;
    try {
        // An answer over kMaxObjectBytes becomes the object-too-large error rather than a transfer
        // failure.
        r = http_.send("GET", url, {}, {}, kMaxObjectBytes);
    } catch (const AnswerTooLarge&) {
        throw object_too_large();
    }
    if (r.status != 200) throw refused("GET", url, r.status);
    return std::move(r.body);
}

void WebDavBackend::put(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto url = url_ + url_escape(name);
    // If-None-Match: * makes the server refuse to replace an existing file. The resulting 412
    // means a file of that name is already there, and it is accepted as done.
    auto r = http_.send("PUT", url, {"If-None-Match: *", "Content-Type: application/octet-stream"}, bytes);
    if (r.status != 200 && r.status != 201 && r.status != 204 && r.status != 412) throw refused("PUT", url, r.status);
}

void WebDavBackend::remove(const std::string& name) {
    const auto url = url_ + url_escape(name);
    auto r = http_.send("DELETE", url, {});
    // A 404 means the object is already gone, which counts as removed.
    if (r.status != 200 && r.status != 204 && r.status != 404) throw refused("DELETE", url, r.status);
}

void WebDavBackend::check() {
    auto r =
        http_.send("PROPFIND", url_, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"}, bytes_of(kPropfind));
    // The collection is created only when it is missing. Any answer other than 207 or 404 is an
    // error.
    if (r.status == 404) {
        r = http_.send("MKCOL", url_, {});
        if (r.status != 201) throw refused("MKCOL", url_, r.status);
    } else if (r.status != 207) {
        throw refused("PROPFIND", url_, r.status);
    }
    // A one-byte file under a fresh name, written and then deleted, shows that both storing and
    // removing work. A name that already existed would pass put's 412 without writing anything.
    const std::string probe = ".k5probe-" + new_object_name(ChangeBatch::Kind::changes).substr(4);
    const std::uint8_t byte = 0;
    put(probe, {&byte, 1});
    remove(probe);
}

}  // namespace k5::sync
