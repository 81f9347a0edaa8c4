/*
 * Encodes a stereo float mix as Ogg Vorbis at kRate with libvorbisenc's VBR mode and writes it to
 * a file. The three Vorbis header packets go in first and are flushed to pages of their own. The
 * mix is then copied in 4096-frame chunks, and after each chunk every ready block, packet and full
 * page is drained. A final zero-length write ends the stream, and a last flush writes what
 * remains. writePages is the one place pages reach the file, and a short write there makes the
 * whole call return false.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace music {

namespace {

// Lets unique_ptr close the file on every return path.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// With flush set, a page comes out even when partly filled; otherwise only full pages come out.
// Stops at the first short write.
bool writePages(FILE* f, ogg_stream_state& os, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        if (std::fwrite(page.header, 1, page.header_len, f) !=
                static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, f) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

} // namespace

bool writeOgg(const std::string& path, const Stereo& mix, float quality) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        std::fprintf(stderr, "music: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Two channels at kRate; a nonzero result means the encoder rejected the settings, and nothing
    // is written.
    if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
        std::fprintf(stderr, "music: libvorbisenc refused quality %.2f\n", quality);
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "zavudoze");
    vorbis_comment_add_tag(&vc, "ENCODER", "zavudoze music generator");

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x7a5d0d0e); // fixed serial: the same input gives the same file

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing here puts the headers on pages ahead of, and apart from, any audio page.
    bool ok = writePages(f.get(), os, true);

    constexpr size_t kChunk = 4096;
    size_t pos = 0;
    bool done = false;
    while (ok && !done) {
        const size_t count = std::min(kChunk, mix.size() - pos);
        if (count == 0) {
            // A zero-length write tells the encoder the input is over, so the drain below emits
            // the last blocks and the packet marked end of stream.
            vorbis_analysis_wrote(&vd, 0); // end of stream
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(count));
            // The encoder takes planar channels, which matches the mix's separate l and r arrays.
            std::memcpy(buffer[0], mix.l.data() + pos, count * sizeof(float));
            std::memcpy(buffer[1], mix.r.data() + pos, count * sizeof(float));
            vorbis_analysis_wrote(&vd, static_cast<int>(count));
            pos += count;
        }
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                ok = writePages(f.get(), os, false);
                if (packet.e_o_s)
                    done = true;
            }
        }
        // The zero-length write happens once, and its drain pass is the last one whether or not a
        // packet reported end of stream.
        if (count == 0)
            done = true;
    }
    // Writes the last, partly filled page.
    ok = ok && writePages(f.get(), os, true);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (!ok)
        std::fprintf(stderr, "music: writing %s failed: %s\n", path.c_str(), std::strerror(errno));
    return ok;
}

} // namespace music
