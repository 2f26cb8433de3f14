// Build step: packs PNG images into one Windows icon file, each entry stored as PNG.
//   quillory_make_ico <output.ico> <png>...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Low byte first, as the icon format needs: 0x1234 is written as 34 12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFFU));
    out.push_back(static_cast<char>(v >> 8U));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFFU));
    put16(out, static_cast<std::uint16_t>(v >> 16U));
}

// PNG stores numbers high byte first, so 00 00 01 00 gives 256. The cast to unsigned char stops
// bytes from 0x80 up being sign-extended. The caller must make sure that at + 4 lies within data.
std::uint32_t be32(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8U) | static_cast<unsigned char>(data[at + i]);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output.ico> <png>...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> images;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty and is turned away here too. The 24 bytes
        // reach to the end of the height field, which be32 reads at 20 to 23.
        if (images.back().size() < 24 || images.back().compare(1, 3, "PNG") != 0) {
            std::fprintf(stderr, "make_ico: %s is not a PNG\n", argv[i]);
            return 1;
        }
    }
    std::string out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<std::uint16_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image. With two images
    // the first lies at 38, and if it has 1000 bytes the second lies at 1038.
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& png : images) {
        const std::uint32_t width = be32(png, 16);
        const std::uint32_t height = be32(png, 20);
        // 256 pixels is written as 0.
        out.push_back(static_cast<char>(width >= 256 ? 0 : width));
        out.push_back(static_cast<char>(height >= 256 ? 0 : height));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // colour planes
        put16(out, 32);  // bits per pixel: RGBA
        put32(out, static_cast<std::uint32_t>(png.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(png.size());
    }
    // The order must match the loop above, which worked out the offsets.
    for (const auto& png : images) out += png;
    std::ofstream(argv[1], std::ios::binary) << out;
    return 0;
}
