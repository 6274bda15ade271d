#include "arkseal/open.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/chunk_compression.hpp"
#include "arkseal/container_format.hpp"
#include "arkseal/crypto_engine.hpp"
#include "arkseal/format_labels.hpp"
#include "arkseal/manifest.hpp"
#include "arkseal/ordered_pipeline.hpp"
#include "arkseal/path_parts.hpp"
#include "arkseal/progress_bar.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/restore_tree.hpp"
#include "core/log.hpp"
#include "core/unique_fd.hpp"

namespace k5::arkseal {

namespace {

std::vector<std::uint8_t> read_metadata_stream(ContainerReader& reader, ChunkCipher& cipher, bool compressed) {
    std::uint8_t count_bytes[4];
    try {
        reader.read_exact(count_bytes, 4);
    } catch (const ArksealError&) {
        throw ArksealError::truncated();
    }
    const std::uint32_t n = load_u32_le(count_bytes);
    std::vector<std::uint8_t> manifest;
    ChunkRecord record;
    ChunkDecompressor decompressor;
    std::vector<std::uint8_t> piece;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!reader.read_chunk(record)) throw ArksealError::truncated();
        std::vector<std::uint8_t> plain = cipher.decrypt_chunk(record.cipher, i + 1 == n, record.offset);
        const std::vector<std::uint8_t>* part = &plain;
        if (compressed) {
            decompressor.decompress(plain.data(), plain.size(), piece);
            part = &piece;
        }
        // Checked as the chunks come, so a forged count cannot make the manifest grow without bound.
        if (manifest.size() + part->size() > kMaxIndexSize)
            throw ArksealError::index_too_large(manifest.size() + part->size());
        manifest.insert(manifest.end(), part->begin(), part->end());
    }
    return manifest;
}

// A file being restored. Writes into one file take turns here: the kernel would serialise them anyway,
// and a worker that sleeps on this lock burns no time spinning on the file's own.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    UniqueFd fd;
    std::mutex writing;
};

// One write of a piece's bytes into a file the placement opened.
struct FileWrite {
    std::shared_ptr<OpenFile> file;  // closed when the last write into it is done
    std::uint64_t offset = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Decides where the content stream's bytes go, in order: which manifest file and at what offset, making
// folders, empty files and the files themselves as they are reached. The writes it plans can then be
// done on any thread and in any order.
class Placer {
public:
    Placer(RestoreTree& tree, const std::vector<FileEntry>& entries,
           const std::map<std::string, ConflictChoice>& choices)
        : tree_(tree), entries_(entries), choices_(choices), written_as_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) written_as_[i] = entries[i].path;
    }
    Placer(const Placer&) = delete;
    Placer& operator=(const Placer&) = delete;

    // Plans the next n bytes of the stream into `writes`; answers how many belong to a file of the
    // manifest (the rest, past its end, is dropped).
    std::uint64_t place(const std::uint8_t* data, std::size_t n, std::vector<FileWrite>& writes) {
        std::uint64_t placed = 0;
        while (n > 0) {
            skip_entries_without_bytes();
            if (index_ >= entries_.size()) break;  // more bytes than the manifest has room for
            const FileEntry& e = entries_[index_];
            if (!file_ && !discarding_) {
                int fd = open_entry(index_);
                if (fd >= 0) file_ = std::make_shared<OpenFile>(fd);
                discarding_ = fd < 0;
                written_ = 0;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(e.size - written_, n));
            if (!discarding_) writes.push_back({file_, written_, data, take});
            data += take;
            n -= take;
            written_ += take;
            placed += take;
            if (written_ == e.size) {
                file_.reset();
                discarding_ = false;
                ++index_;
            }
        }
        return placed;
    }

    // After the last chunk: every remaining entry must be a folder or an empty file.
    void finish() {
        if (file_ || discarding_) throw ArksealError::truncated();
        for (std::size_t i = index_; i < entries_.size(); ++i)
            if (!entries_[i].is_dir && entries_[i].size > 0) throw ArksealError::truncated();
        skip_entries_without_bytes();
    }

    // Where each entry went: its own path, another beside it, or nowhere (skipped).
    const std::vector<std::optional<std::string>>& written_as() const { return written_as_; }

private:
    void skip_entries_without_bytes() {
        while (index_ < entries_.size() && !file_ && !discarding_) {
            const FileEntry& e = entries_[index_];
            if (e.is_dir) {
                tree_.create_dir(e.path);
            } else if (e.size == 0) {
                if (int fd = open_entry(index_); fd >= 0) ::close(fd);
            } else {
                return;
            }
            ++index_;
        }
    }

    // The file's descriptor, or -1 when its taken path is to be kept as it is.
    int open_entry(std::size_t i) {
        const FileEntry& e = entries_[i];
        auto choice = choices_.find(e.path);
        if (choice == choices_.end() || choice->second == ConflictChoice::Overwrite || !tree_.file_exists(e.path))
            return tree_.create_file(e.path);
        if (choice->second == ConflictChoice::Skip) {
            written_as_[i].reset();
            return -1;
        }
        std::string renamed;
        int fd = tree_.create_renamed_file(e.path, renamed);
        written_as_[i] = renamed;
        return fd;
    }

    RestoreTree& tree_;
    const std::vector<FileEntry>& entries_;
    const std::map<std::string, ConflictChoice>& choices_;
    std::vector<std::optional<std::string>> written_as_;
    std::size_t index_ = 0;
    std::shared_ptr<OpenFile> file_;  // the file being written
    bool discarding_ = false;         // the bytes of a skipped file pass by
    std::uint64_t written_ = 0;
};

// Small records travel through the pipeline together, so each costs no hand-over of its own. A run's
// files stay open until its writes are done, one run per worker: this bounds the descriptors held.
constexpr std::size_t kBatchRecords = 32;
constexpr std::size_t kBatchBytes = 256 * 1024;

// A run of consecutive records and, once opened, their bytes joined.
struct OpenJob {
    std::vector<ChunkRecord> records;  // the first `count` are this run's
    std::size_t count = 0;
    std::uint32_t first_counter = 0;
    bool last = false;  // the run's last record ends the stream
    Bytes plain;        // a compressed record's frame
    Bytes piece;
    std::exception_ptr failed_after;  // a record that did not open, after the bytes of those before it
    std::vector<FileWrite> writes;
    std::uint64_t placed = 0;
    std::exception_ptr error;
};

void write_all(std::vector<FileWrite>& writes) {
    for (const FileWrite& w : writes) {
        std::lock_guard lock(w.file->writing);
        pwrite_fully(w.file->fd.get(), w.data, w.size, w.offset);
    }
    writes.clear();
}

// Reads the records in runs (batches of records or bytes) and hands each run to the pipeline, the last one
// marked; stops early when the pipeline has stopped.
void feed_records(OrderedPipeline<OpenJob>& pipeline, ContainerReader& reader, ChunkCipher& cipher) {
    std::vector<ChunkRecord> run;
    std::size_t count = 0, run_bytes = 0;
    std::uint32_t first_counter = 0;
    auto submit = [&](bool last) {
        OpenJob* job = pipeline.acquire();
        if (!job) return false;
        job->records.swap(run);
        job->count = count;
        job->first_counter = first_counter;
        job->last = last;
        pipeline.publish();
        count = run_bytes = 0;
        return true;
    };
    bool any = false;
    try {
        while (true) {
            if (run.size() <= count) run.resize(count + 1);
            if (!reader.read_chunk(run[count])) break;
            any = true;
            const bool last = reader.at_end();
            const std::uint32_t counter = cipher.take_counter();
            if (count == 0) first_counter = counter;
            run_bytes += run[count++].cipher.size();
            if (last) {
                submit(true);
                return;
            }
            if ((count == kBatchRecords || run_bytes >= kBatchBytes) && !submit(false)) return;
        }
    } catch (...) {
        // The records before a bad one are still opened and placed.
        if (count > 0 && !submit(false)) return;
        throw;
    }
    if (count > 0) submit(false);
    if (!any) throw ArksealError::truncated();  // the writer always ends with a chunk marked last
}

// Reads records on its own thread; opens and decompresses them on the workers, which then take turns in
// stream order to place the bytes and write them into their files side by side. This thread meets the
// chunks, and any error, in order.
void read_content_stream(ContainerReader& reader, ChunkCipher& cipher, bool compressed, Placer& placer,
                         ProgressBar& bar) {
    const std::size_t workers = pipeline_workers();
    std::vector<std::unique_ptr<ChunkDecompressor>> decompressors;
    for (std::size_t i = 0; i < workers; ++i) decompressors.push_back(std::make_unique<ChunkDecompressor>());

    // Opens record i and adds its bytes to the job's piece.
    auto open_record = [&](OpenJob& job, std::size_t i, std::size_t worker) {
        const ChunkRecord& r = job.records[i];
        const auto counter = static_cast<std::uint32_t>(job.first_counter + i);
        const bool last = job.last && i + 1 == job.count;
        const std::size_t at = job.piece.size();
        if (r.cipher.size() < kTagSize) throw ArksealError::corrupted(r.offset);
        Bytes& plain = compressed ? job.plain : job.piece;
        plain.resize((compressed ? 0 : at) + r.cipher.size() - kTagSize);
        if (!cipher.open(counter, r.cipher.data(), r.cipher.size(), last, plain.end() - (r.cipher.size() - kTagSize))) {
            job.piece.resize(at);
            throw ArksealError::corrupted(r.offset);
        }
        if (compressed) decompressors[worker]->append(plain.data(), plain.size(), job.piece);
    };
    OrderedPipeline<OpenJob> pipeline(
        workers, workers * 2 + 2,
        [&](OpenJob& job, std::size_t worker) {
            job.failed_after = nullptr;
            job.piece.clear();
            for (std::size_t i = 0; i < job.count; ++i) {
                try {
                    open_record(job, i, worker);
                } catch (...) {
                    if (i == 0) throw;
                    job.failed_after = std::current_exception();
                    return;
                }
            }
        },
        [&](OpenJob& job, std::size_t) {
            job.writes.clear();
            job.placed = placer.place(job.piece.data(), job.piece.size(), job.writes);
            if (job.failed_after) {  // what came before the bad record is written, as a sequential run would
                write_all(job.writes);
                std::rethrow_exception(job.failed_after);
            }
        },
        [&](OpenJob& job, std::size_t) { write_all(job.writes); });

    pipeline.start_producer([&] { feed_records(pipeline, reader, cipher); });
    pipeline.consume([&](OpenJob& job) { bar.advance(job.placed); });
}

std::string destination_for(const std::string& container, const std::optional<std::string>& output,
                            const std::string& root_name) {
    if (output) return *output;
    return join_path(parent_path(container).value_or(""), root_name);
}

// A container opened with its key, its manifest read and checked, positioned at its content stream.
struct OpenedContainer {
    explicit OpenedContainer(const std::string& container) : in(::open(container.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (in.get() < 0) throw ArksealError::io(errno);
    }
    UniqueFd in;
    std::optional<ContainerReader> reader;
    ContainerHeader header;
    std::optional<ChunkCipher> content_cipher;
    FileIndex index;
};

void open_container(OpenedContainer& c, std::string_view recovery_key) {
    c.reader.emplace(c.in.get());
    c.header = read_header(*c.reader);
    const RecoverySecret secret = parse_recovery_key(recovery_key);
    const Key32 kek = derive_kek(secret, c.header.kdf_salt);
    const Key32 data_key = unwrap_data_key(kek, {c.header.wrapped_dek, c.header.wrapped_dek_tag}, c.header.wrap_nonce);
    ChunkCipher meta_cipher(data_key, derive_nonce_prefix(data_key, kMetadataStreamLabel));
    c.content_cipher.emplace(data_key, derive_nonce_prefix(data_key, kContentStreamLabel));
    c.index = decode_file_index(read_metadata_stream(*c.reader, meta_cipher, c.header.compressed()));
    validate_file_index(c.index);
}

}  // namespace

std::vector<std::string> find_conflicts(const std::string& container, const std::optional<std::string>& output,
                                        std::string_view recovery_key) {
    OpenedContainer c(container);
    open_container(c, recovery_key);
    std::vector<std::string> taken;
    const std::string destination = destination_for(container, output, c.index.root_name);
    std::error_code ec;
    if (!std::filesystem::is_directory(destination, ec)) return taken;
    RestoreTree tree(destination);
    for (const auto& e : c.index.entries)
        if (!e.is_dir && tree.file_exists(e.path)) taken.push_back(e.path);
    return taken;
}

void decrypt_container(const std::string& container, const std::optional<std::string>& output,
                       std::string_view recovery_key, const std::map<std::string, ConflictChoice>& choices) {
    OpenedContainer c(container);
    open_container(c, recovery_key);
    ContainerReader& reader = *c.reader;
    const ContainerHeader& header = c.header;
    ChunkCipher& content_cipher = *c.content_cipher;
    const FileIndex& index = c.index;

    const std::string destination = destination_for(container, output, index.root_name);
    std::error_code ec;
    std::filesystem::create_directories(destination, ec);
    if (ec) throw ArksealError::io(ec.value());
    RestoreTree tree(destination);

    log_out("Restoring to " + display_path(destination));

    ProgressBar bar(index.total_size);
    Placer placer(tree, index.entries, choices);
    read_content_stream(reader, content_cipher, header.compressed(), placer, bar);
    placer.finish();
    for (std::size_t i = 0; i < index.entries.size(); ++i)
        if (const auto& path = placer.written_as()[i]) tree.apply_metadata(index.entries[i], *path);
    bar.finish("Done");
}

}  // namespace k5::arkseal
