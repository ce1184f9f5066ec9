// Ogg Vorbis encoding of the music tracks through libvorbisenc.
#include <vorbis/vorbisenc.h>

#include <stdexcept>

#include "gamedata/swapem/Sound_Synth.h"

namespace swapem {

// One channel at quality 0.4; the caller gives each track its serial.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int32_t rate, int32_t serial) {
    return EncodeVorbisMode(samples, 1, rate, 0.4f, serial);
}

// Feeds the samples through the encoder's stages: analysis buffer, blocks, packets, then Ogg pages
// appended to `out`. The library's structures build on one another, so they are set up in this
// order and cleared in reverse at the end.
std::vector<uint8_t> EncodeVorbisMode(const std::vector<float>& samples, int32_t channels, int32_t rate, float quality,
                                      int32_t serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The channel count is tested first because it later divides the sample count. The info
    // structure is already initialised here, so it is cleared before throwing.
    if (channels < 1 || vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("libvorbis refuses the encoder settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Swap'em Frenzy");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<uint8_t> out;
    auto put = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comments, codebooks;
    // A decoder needs these three packets before any audio. Flushing them afterwards makes the
    // audio begin on a new page, as the Ogg mapping of Vorbis demands.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) put(page);

    const size_t chunk = 4096;
    const size_t frames = samples.size() / size_t(channels);
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the next round has n = 0, which tells the
        // encoder that the input has ended. Samples that do not fill a whole frame are left out.
        size_t n = std::min(chunk, frames - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int32_t c = 0; c < channels; ++c) buffer[c][i] = samples[(pos + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        }
        // Each written chunk may yield no block or several, so all that are ready are drained
        // before more input goes in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    put(page);
                    // The last packet carries the end mark, and the page holding it ends the outer
                    // loop.
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything is written; flush what is left.
            while (ogg_stream_flush(&os, &page) != 0) put(page);
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace swapem
