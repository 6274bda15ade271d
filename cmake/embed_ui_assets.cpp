// Build tool: Brotli-compresses every file of the front-end build into one blob and writes a C++ source
// whose table maps each absolute path ("/index.html", "/assets/...") to its slice of the blob.
// Usage: embed_ui_assets <dist dir> <out.cpp> <out.bin>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
    return s.str();
}

std::string compress(const std::string& in) {
    std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 64, '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("compression failed");
    out.resize(out_size);
    return out;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string c_string(const std::string& s) { return "\"" + escaped(s) + "\""; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_ui_assets <dist dir> <out.cpp> <out.bin>\n";
        return 2;
    }
    try {
        fs::path dist = argv[1];
        fs::path out_cpp = argv[2];
        fs::path out_bin = fs::absolute(argv[3]);
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dist))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        if (std::none_of(files.begin(), files.end(), [&](const fs::path& p) { return p == dist / "index.html"; }))
            throw std::runtime_error("no index.html in " + dist.string());

        std::string blob;
        std::ostringstream table;
        for (const auto& f : files) {
            std::string web_path = "/" + fs::relative(f, dist).generic_string();
            std::string packed = compress(read_all(f));
            table << "    {" << c_string(web_path) << ", k5_ui_blob + " << blob.size() << ", " << packed.size() << "},\n";
            blob += packed;
        }
        {
            std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
            bin.write(blob.data(), static_cast<std::streamsize>(blob.size()));
            if (!bin) throw std::runtime_error("cannot write " + out_bin.string());
        }
        std::ofstream cpp(out_cpp, std::ios::trunc);
        cpp << "// Generated from the front-end build by embed_ui_assets; do not edit.\n"
            << "#include \"shell/asset_table.hpp\"\n\n"
            << "extern \"C\" const unsigned char k5_ui_blob[];\n"
            << "__asm__(\".section .rodata\\n.balign 16\\n.global k5_ui_blob\\n.type k5_ui_blob, @object\\n"
            << "k5_ui_blob:\\n.incbin " << escaped(c_string(out_bin.string()))
            << "\\n.byte 0\\n.previous\\n\");\n\n"
            << "namespace k5::shell {\n\nnamespace {\nconst EmbeddedFile kFiles[] = {\n"
            << table.str() << "};\n}  // namespace\n\n"
            << "std::span<const EmbeddedFile> embedded_ui_files() { return kFiles; }\n\n}  // namespace k5::shell\n";
        if (!cpp) throw std::runtime_error("cannot write " + out_cpp.string());
    } catch (const std::exception& e) {
        std::cerr << "embed_ui_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
