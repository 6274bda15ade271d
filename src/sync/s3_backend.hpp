#pragma once
#include <string>

#include "sync/backend.hpp"
#include "sync/http_client.hpp"

namespace k5::sync {

struct S3Place {
    std::string endpoint;  // "https://s3.eu-central-1.amazonaws.com", "http://127.0.0.1:9000"
    std::string region;    // "eu-central-1"; "us-east-1" for most others
    std::string bucket;
    std::string key_id;
    SecretText secret;
};

// S3-compatible storage (AWS, MinIO, Backblaze B2, Wasabi), addressed path-style (endpoint/bucket/name),
// every request signed by libcurl's AWS Signature V4. Lists with ListObjectsV2, page by page.
class S3Backend : public Backend {
public:
    explicit S3Backend(S3Place place);
    std::vector<std::string> list() override;
    std::vector<std::uint8_t> get(const std::string& name) override;
    void put(const std::string& name, std::span<const std::uint8_t> bytes) override;
    void remove(const std::string& name) override;
    // Reaches the bucket (it must exist) and writes and removes a probe.
    void check() override;
    void stop_when(const std::atomic<bool>* flag) override { http_.stop_when(flag); }

private:
    AppError refused(const std::string& method, const std::string& url, const HttpResponse& r) const;
    std::string bucket_url_;
    HttpClient http_;
};

}  // namespace k5::sync
