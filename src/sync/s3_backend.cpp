/*
 * Reads and writes named objects in an S3-compatible bucket through HttpClient, every request
 * carrying the SHA-256 of its body in a header computed with libsodium. A status other than the
 * accepted ones becomes a backend error that names S3's error Code when the body holds one. list
 * pages through the bucket under the k5 prefix with a ListingBound and keeps the names
 * is_object_name accepts; put writes only when the name is free; remove accepts a missing object;
 * check lists one key, then writes and removes a one-byte probe.
 */
#include "sync/s3_backend.hpp"

#include <sodium.h>

#include "sync/listing_bound.hpp"
#include "sync/sealed_object.hpp"
#include "sync/xml_texts.hpp"

namespace k5::sync {
namespace {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    // Two hex digits per digest byte plus the terminating NUL that sodium_bin2hex writes.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// S3 signs the payload's hash; the header carries it.
std::vector<std::string> signed_headers(std::span<const std::uint8_t> body) {
    // GET and DELETE pass an empty span, so they carry the hash of an empty payload.
    return {"x-amz-content-sha256: " + sha256_hex(body)};
}

std::string text_of(const HttpResponse& r) { return {r.body.begin(), r.body.end()}; }

}  // namespace

S3Backend::S3Backend(S3Place place)
    : http_(HttpAuth{place.key_id, std::move(place.secret), "aws:amz:" + place.region + ":s3"}) {
    check_base_url(place.endpoint);
    if (place.region.empty() || place.bucket.empty() || place.key_id.empty())
        throw backend_error("S3 needs a region, a bucket and a key id");
    // Characters that would end the path or start a query or escape are refused in the bucket
    // name.
    if (place.bucket.find_first_of("/?#%") != std::string::npos) throw backend_error("the bucket name is not valid");
    while (place.endpoint.back() == '/') place.endpoint.pop_back();
    bucket_url_ = place.endpoint + "/" + place.bucket;
}

AppError S3Backend::refused(const std::string& method, const std::string& url, const HttpResponse& r) const {
    std::string code;
    if (!r.body.empty()) {
        try {
            // A body that does not parse leaves the code out: the status alone is still reported.
            const auto codes = xml_texts(text_of(r), "Code", "S3's error");
            if (!codes.empty()) code = " (" + codes.front() + ")";
        } catch (const AppError&) {
        }
    }
    return backend_error("S3 answered " + status_text(r.status) + code + " to " + method + " " + url);
}

std::vector<std::string> S3Backend::list() {
    std::vector<std::string> out;
    std::string token;
    ListingBound bound("the S3 listing");
    do {
        std::string url = bucket_url_ + "?list-type=2&prefix=k5";
        if (!token.empty()) url += "&continuation-token=" + url_escape(token);
        // Each page's answer is capped at kMaxListingBytes, and the ListingBound counts pages and
        // entries.
        const auto r = http_.send("GET", url, signed_headers({}), {}, kMaxListingBytes);
        if (r.status != 200) throw refused("GET", url, r);
        bound.page();
        const auto xml = text_of(r);
        auto keys = xml_texts(xml, "Key", "The S3 listing");
        bound.entries(keys.size());
        for (auto& key : keys)
            if (is_object_name(key)) out.push_back(std::move(key));
        const auto truncated = xml_texts(xml, "IsTruncated", "The S3 listing");
        const auto next = xml_texts(xml, "NextContinuationToken", "The S3 listing");
        // Another page is fetched only when IsTruncated is "true" and a token came with it; an
        // empty token ends the loop.
        token = !truncated.empty() && truncated.front() == "true" && !next.empty() ? next.front() : "";
    } while (!token.empty());
    return out;
}

std::vector<std::uint8_t> S3Backend::get(const std::string& name) {
    const auto url = bucket_url_ + "/" + url_escape(name);
    HttpResponse r;
    try {
        r = http_.send("GET", url, signed_headers({}), {}, kMaxObjectBytes);
    } catch (const AnswerTooLarge&) {
        throw object_too_large();
    }
    if (r.status != 200) throw refused("GET", url, r);
    return std::move(r.body);
}

void S3Backend::put(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto url = bucket_url_ + "/" + url_escape(name);
    auto headers = signed_headers(bytes);
    // The PUT is conditional: an answer of 412 means an object of that name exists, and is taken
    // as done, so a name is written once.
    headers.push_back("If-None-Match: *");
    headers.push_back("Content-Type: application/octet-stream");
    const auto r = http_.send("PUT", url, headers, bytes);
    if (r.status != 200 && r.status != 412) throw refused("PUT", url, r);
}

void S3Backend::remove(const std::string& name) {
    const auto url = bucket_url_ + "/" + url_escape(name);
    const auto r = http_.send("DELETE", url, signed_headers({}));
    // A 404 is accepted, so removing an object already gone succeeds.
    if (r.status != 200 && r.status != 204 && r.status != 404) throw refused("DELETE", url, r);
}

void S3Backend::check() {
    const auto url = bucket_url_ + "?list-type=2&max-keys=1";
    const auto r = http_.send("GET", url, signed_headers({}));
    if (r.status != 200) throw refused("GET", url, r);
    // Each check gets a fresh probe name from new_object_name, its first four characters replaced
    // by the probe prefix.
    const std::string probe = "k5probe-" + new_object_name(ChangeBatch::Kind::changes).substr(4);
    const std::uint8_t byte = 0;
    put(probe, {&byte, 1});
    remove(probe);
}

}  // namespace k5::sync
