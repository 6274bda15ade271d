/*
 * Seals input files and folders into one encrypted container and returns the recovery key that
 * opens it. encrypt_container scans the inputs, picks the output path and refuses an output that
 * sits among the inputs. It then creates a random secret, derives a key-encryption key from it and
 * wraps a random data key under it in the header. After the header it writes two streams under
 * that data key, each with its own nonce prefix: the encoded file index, then the content, which
 * an ordered pipeline reads, compresses and seals on worker threads. PendingFile holds the output
 * under a temporary name until commit() renames it into place.
 */
#include "arkseal/seal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "arkseal/archive_builder.hpp"
#include "arkseal/arkseal_error.hpp"
#include "arkseal/chunk_compression.hpp"
#include "arkseal/container_format.hpp"
#include "arkseal/crypto_engine.hpp"
#include "arkseal/format_labels.hpp"
#include "arkseal/ordered_pipeline.hpp"
#include "arkseal/path_parts.hpp"
#include "arkseal/progress_bar.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/scanner.hpp"

namespace k5::arkseal {

namespace {

std::string resolve_output(const std::optional<std::string>& output, const std::string& base,
                           const std::string& root_name) {
    // With no output given, the container goes beside the inputs under the root name: a root of
    // "photos" with base "/home/u" gives "/home/u/photos.enc.k5". An output naming an existing
    // folder gets the same file name inside that folder. Any other output is used as the file path
    // itself.
    const std::string file_name = root_name + ".enc.k5";
    if (!output) return join_path(base, file_name);
    struct stat st;
    if (::stat(output->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return join_path(*output, file_name);
    return *output;
}

// The absolute form of a path whose last component may not exist yet: its folder resolved, the
// last name kept as it is (renaming over a link replaces the link, not what it points to).
std::optional<std::string> resolved_location(const std::string& path) {
    PathParts parts = PathParts::of(path);
    if (parts.components.empty()) return std::nullopt;
    std::string name = parts.components.back();
    parts.components.pop_back();
    std::string folder = parts.text();
    char buf[PATH_MAX];
    // A bare name has no folder part, so its folder is taken to be the current directory.
    if (!::realpath(folder.empty() ? "." : folder.c_str(), buf)) return std::nullopt;
    // A last name of "." or ".." cannot be joined on as it is, so the whole path is resolved
    // instead, and it must exist for that.
    if (name == "." || name == "..") {
        if (!::realpath(path.c_str(), buf)) return std::nullopt;
        return std::string(buf);
    }
    return join_path(buf, name);
}

bool is_same_or_below(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    // Every absolute path lies below the root folder.
    if (folder == "/") return true;
    // The separator check keeps sibling names apart. With folder "/data/a", "/data/a/x" is below
    // it because its character 7 is '/', while "/data/ab" is not because that character is 'b'.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Writing the container must not replace an input, nor land inside an input folder.
void refuse_output_among_inputs(const std::string& output, const std::vector<std::string>& inputs) {
    auto out = resolved_location(output);
    // If the output's folder cannot be resolved, no comparison is made here.
    if (!out) return;
    for (const auto& input : inputs) {
        char buf[PATH_MAX];
        // An input that cannot be resolved is skipped rather than failing the check.
        if (!::realpath(input.c_str(), buf)) continue;
        if (is_same_or_below(*out, buf))
            throw ArksealError::other("Output path is one of the inputs or lies inside one: " + display_path(output));
    }
}

// The container under construction: a new file beside the output path, renamed over it by commit()
// and removed when sealing fails.
class PendingFile {
public:
    explicit PendingFile(const std::string& target) : target_(target) {
        if (target.empty()) throw ArksealError::io(ENOENT);
        // Tries up to 16 names of the form target + ".part-" + 12 hex digits taken from 6 random
        // bytes. O_EXCL makes the open fail with EEXIST when a name is taken, which only moves on
        // to the next attempt. Any other open error throws at once.
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            std::uint8_t r[6];
            random_bytes(r, sizeof r);
            static const char hex[] = "0123456789abcdef";
            std::string suffix = ".part-";
            for (auto b : r) {
                suffix += hex[b >> 4];
                suffix += hex[b & 15];
            }
            temp_ = target + suffix;
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) throw ArksealError::io(errno);
        }
        // All 16 random names were already taken.
        if (fd_ < 0) throw ArksealError::io(EEXIST);
    }
    // Unless commit() completed, the temporary file is removed. A throw anywhere before commit, or
    // a failed rename inside it, therefore leaves no partial container behind.
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    void commit() {
        // fd_ is set to -1 before close is called, so the destructor never closes the descriptor a
        // second time, even when this close fails.
        int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throw ArksealError::io(errno);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) throw ArksealError::io(errno);
        committed_ = true;
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Small pieces travel through the pipeline together, so each costs no hand-over of its own.
constexpr std::size_t kBatchPieces = 64;
// A run is handed over once it holds 64 pieces or once the next piece would take it past 256 KiB.
constexpr std::size_t kBatchBytes = 256 * 1024;

// A run of consecutive pieces, sealed into their records (each with its length) ready to be written.
struct SealJob {
    // The pieces of the run. Their counters are consecutive, starting at first_counter.
    std::vector<PieceRef> refs;
    std::uint32_t first_counter = 0;
    bool last = false;  // the run's last piece ends the stream
    // piece and packed are scratch buffers. They keep their capacity when the pipeline reuses the
    // job slot for a later run.
    Bytes piece;
    Bytes packed;   // the compressed piece
    Bytes records;  // the sealed chunks, each after its length
    // The uncompressed byte count of the run, passed to the progress bar.
    std::uint64_t bytes = 0;
    std::exception_ptr error;
};

void write_metadata_stream(ContainerWriter& w, const std::vector<std::uint8_t>& manifest, ChunkCipher& cipher,
                           bool compress) {
    // Always writes at least one chunk, so an empty manifest still gives one empty final chunk. A
    // manifest of two and a half chunk sizes gives n = 3, and only chunk 3 is sealed as final.
    const std::size_t n = std::max<std::size_t>(1, (manifest.size() + kChunkSize - 1) / kChunkSize);
    // The chunk count comes before the records so a reader knows how many to expect.
    w.write_u32(static_cast<std::uint32_t>(n));
    ChunkCompressor compressor;
    std::vector<std::uint8_t> plain;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = std::min(manifest.size(), i * kChunkSize);
        const std::size_t len = std::min(kChunkSize, manifest.size() - from);
        if (compress)
            compressor.compress(manifest.data() + from, len, plain);
        else
            plain.assign(manifest.begin() + from, manifest.begin() + from + len);
        write_chunk_record(w, cipher.encrypt_chunk(plain, i + 1 == n));
    }
}

// Cuts the stream into pieces on its own thread, reads, compresses and seals them on the workers, and
// writes the records in order on this thread. The cutting holds one piece back to know whether the one
// before is the last.
void write_content_stream(ContainerWriter& w, ArchiveBuilder& builder, ChunkCipher& cipher, bool compress,
                          ProgressBar& bar) {
    const std::size_t workers = pipeline_workers();
    std::vector<std::unique_ptr<ChunkCompressor>> compressors;
    // Each worker has a compressor of its own, indexed by worker number, so workers never share
    // compressor state.
    for (std::size_t i = 0; i < workers; ++i) compressors.push_back(std::make_unique<ChunkCompressor>());

    // The pipeline holds workers * 2 + 2 job slots, for example 10 with 4 workers. This bounds how
    // far cutting can run ahead of writing.
    OrderedPipeline<SealJob> pipeline(workers, workers * 2 + 2, [&](SealJob& job, std::size_t worker) {
        job.records.clear();
        job.bytes = 0;
        for (std::size_t i = 0; i < job.refs.size(); ++i) {
            builder.read(job.refs[i], job.piece);
            const Bytes* plain = &job.piece;
            if (compress) {
                compressors[worker]->compress(job.piece.data(), job.piece.size(), job.packed);
                plain = &job.packed;
            }
            const std::size_t at = job.records.size();
            // Each record is a 4-byte little-endian length (payload plus tag) followed by the
            // sealed bytes. The buffer is grown first so seal can write straight into it after the
            // length.
            job.records.resize(at + 4 + plain->size() + kTagSize);
            store_u32_le(job.records.data() + at, static_cast<std::uint32_t>(plain->size() + kTagSize));
            // Each piece's counter is first_counter + i. The final flag is set only on the last
            // piece of the job marked last.
            cipher.seal(static_cast<std::uint32_t>(job.first_counter + i), plain->data(), plain->size(),
                        job.last && i + 1 == job.refs.size(), job.records.data() + at + 4);
            job.bytes += job.piece.size();
        }
    });

    pipeline.start_producer([&] {
        std::vector<PieceRef> run;
        std::size_t run_bytes = 0;
        std::uint32_t first_counter = 0;
        auto add = [&](const PieceRef& ref) {
            // Counters are taken on the single cutting thread in cut order, so the pieces of one
            // run always get consecutive numbers.
            const std::uint32_t counter = cipher.take_counter();
            if (run.empty()) first_counter = counter;
            run.push_back(ref);
            run_bytes += ref.length;
        };
        auto submit = [&](bool last) {
            SealJob* job = pipeline.acquire();
            // A null slot means the pipeline will take no more jobs. Cutting stops without
            // submitting.
            if (!job) return false;
            // The swap hands the refs to the job and brings the job's old refs back into run,
            // which is why run is cleared afterwards.
            job->refs.swap(run);
            job->first_counter = first_counter;
            job->last = last;
            pipeline.publish();
            run.clear();
            run_bytes = 0;
            return true;
        };
        PieceRef current, next;
        if (!builder.next_ref(current)) {
            // An input with no pieces still gets one empty chunk carrying the final flag.
            add(PieceRef{});  // nothing to store: one empty chunk marks the end
            submit(true);
            return;
        }
        while (true) {
            // next is read before current is added, so whether current is the stream's last piece
            // is known when it joins the run.
            const bool more = builder.next_ref(next);
            add(current);
            if (!more) {
                submit(true);
                return;
            }
            // The size test uses next's length, so a run passes 256 KiB only when one piece alone
            // does. A run of 250 KiB with a 10 KiB next piece gives 260 KiB > 256 KiB, so the run
            // is submitted first.
            if ((run.size() == kBatchPieces || run_bytes + next.length > kBatchBytes) && !submit(false)) return;
            current = next;
        }
    });
    pipeline.consume([&](SealJob& job) {
        // Jobs reach this thread in the order they were published, so records land in counter
        // order whichever worker finished first.
        w.write(job.records.data(), job.records.size());
        bar.advance(job.bytes);
    });
}

}  // namespace

SecretText encrypt_container(const EncryptOptions& options) {
    ScanResult scan = scan_paths(options.paths);
    // Only a single input sets a base, its parent folder. Several inputs leave it empty.
    std::string base = options.paths.size() == 1 ? parent_path(options.paths.front()).value_or("") : "";
    const bool compress = !options.no_compress;

    const std::string output = resolve_output(options.output, base, scan.index.root_name);
    refuse_output_among_inputs(output, scan.top_paths);

    RecoverySecret secret;
    random_bytes(secret.data(), secret.size());
    ContainerHeader header;
    random_bytes(header.kdf_salt.data(), header.kdf_salt.size());
    // Only the random secret leaves this function, encoded as the recovery key. The data key is
    // stored only wrapped under the key derived from that secret and the header salt.
    Key32 kek = derive_kek(secret, header.kdf_salt);
    Key32 data_key;
    random_bytes(data_key.data(), data_key.size());
    header.base_nonce = random_nonce24();
    header.wrap_nonce = random_nonce24();
    WrappedKey wrapped = wrap_data_key(kek, data_key, header.wrap_nonce);
    header.wrapped_dek = wrapped.wrapped_dek;
    header.wrapped_dek_tag = wrapped.tag;
    header.flags = static_cast<std::uint16_t>((scan.archive ? kFlagArchive : 0) | (compress ? kFlagCompressed : 0) |
                                              kFlagAlwaysSet);
    header.compression = compress ? 1 : 0;

    // The temporary file is created only after the output checks have passed.
    PendingFile file(output);
    ContainerWriter writer(file.fd());
    write_header(header, writer);

    // Both streams use the same data key, but the label-derived nonce prefixes keep their nonces
    // apart.
    ChunkCipher meta_cipher(data_key, derive_nonce_prefix(data_key, kMetadataStreamLabel));
    ChunkCipher content_cipher(data_key, derive_nonce_prefix(data_key, kContentStreamLabel));

    // The index is encoded here, before its entries are moved into the builder below.
    write_metadata_stream(writer, encode_file_index(scan.index), meta_cipher, compress);

    ProgressBar bar(scan.index.total_size);
    ArchiveBuilder builder(std::move(scan.index.entries), std::move(scan.stamps), base, kChunkSize);
    write_content_stream(writer, builder, content_cipher, compress, bar);
    bar.finish("Encryption complete");
    // Buffered bytes are flushed into the temporary file before the rename makes it visible under
    // the output name.
    writer.flush();
    file.commit();
    return encode_recovery_key(secret);
}

}  // namespace k5::arkseal
