/*
 * Encodes drawn pictures as MPEG-2 through libavcodec, packs 16-bit samples into 4-bit ADPCM, and
 * joins both into a file of tagged chunks. WriteMovie takes pictures that are already encoded but
 * cuts and encodes the sound tracks itself, then interleaves the two by a lead counted in
 * pictures. ADPCM state runs on from packet to packet, so a track's packets must be encoded in
 * playing order. Encoder failures end the program through Die instead of being returned.
 */
#include "tools/mkdisc/movie/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "movie/movie_format.h"
#include "movie/movie_stream.h"

namespace mkdisc::movie {
namespace {

// Never returns, so callers need no error path after it.
[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "mkdisc: movie encoder: %s\n", what);
  std::exit(1);
}

// Rounds before clamping, so 255.6 becomes 256 and then 255.
u8 Clamp8(double v) { return static_cast<u8>(std::clamp(std::lround(v), 0L, 255L)); }

// Drains what the encoder has ready. EAGAIN means it wants another frame and EOF that a flush is
// complete; both are normal ends here.
void Collect(AVCodecContext* ctx, AVPacket* packet, std::vector<Bytes>& out) {
  for (;;) {
    const int r = avcodec_receive_packet(ctx, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) Die("cannot receive a packet");
    // The bytes are copied because the unref below gives up the packet's buffer.
    out.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

}  // namespace

// Starts as video black, luma 16 with neutral chroma 128. Each chroma plane has half the width and
// height, so both sides should be even.
void Picture::Resize(u32 w, u32 h) {
  width = w;
  height = h;
  y.assign(static_cast<size_t>(w) * h, 16);
  cb.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
  cr.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
}

// Needs Resize first, as it fills the planes at their present size. Luma is set per pixel and
// chroma is the mean of a 2 x 2 block. White gives 16 + 0.859 * 255, rounded to 235, with both
// chroma values at 128.
void Picture::FromRgb(const std::function<u32(u32, u32)>& rgb) {
  const u32 cw = width / 2;
  std::vector<double> sumB(cb.size(), 0.0), sumR(cr.size(), 0.0);
  for (u32 j = 0; j < height; ++j)
    for (u32 i = 0; i < width; ++i) {
      const u32 c = rgb(i, j);
      const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // BT.601 video range: what the IPU's colour conversion inverts.
      y[static_cast<size_t>(j) * width + i] = Clamp8(16.0 + 0.257 * r + 0.504 * g + 0.098 * b);
      // Pixels (2,0), (3,0), (2,1) and (3,1) all add to chroma sample 1.
      const size_t k = static_cast<size_t>(j / 2) * cw + i / 2;
      sumB[k] += 128.0 - 0.148 * r - 0.291 * g + 0.439 * b;
      sumR[k] += 128.0 + 0.439 * r - 0.368 * g - 0.071 * b;
    }
  // Dividing the unrounded sums by four here means each sample is rounded only once.
  for (size_t k = 0; k < cb.size(); ++k) {
    cb[k] = Clamp8(sumB[k] / 4.0);
    cr[k] = Clamp8(sumR[k] / 4.0);
  }
}

// Calls draw once per picture on the same Picture, so whatever draw leaves untouched carries over
// from the one before. Packets come back in coding order, which differs from drawing order when B
// pictures are used.
std::vector<Bytes> EncodePictures(u32 width, u32 height, u32 count, const std::function<void(u32, Picture&)>& draw,
                                  const EncodeOptions& options) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) Die("libavcodec has no MPEG-2 video encoder");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) Die("no encoder context");
  ctx->width = static_cast<int>(width);
  ctx->height = static_cast<int>(height);
  ctx->time_base = AVRational{1, 25};
  ctx->framerate = AVRational{25, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->gop_size = options.gop;
  ctx->max_b_frames = options.bFrames;
  ctx->thread_count = 1;  // the same bytes every build
  // QSCALE selects a fixed quantiser, taken from global_quality below, instead of a target bit
  // rate.
  ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  if (options.closedGop) {
    ctx->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    av_opt_set_int(ctx->priv_data, "sc_threshold", 1000000000, 0);  // closed groups have no scene cuts
  }
  if (options.interlaced) ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  ctx->global_quality = FF_QP2LAMBDA * options.qscale;
  if (options.nonLinearQuant) ctx->qmax = 28;  // the encoder's non-linear table stops there
  ctx->intra_dc_precision = options.intraDcPrecision;
  // These are the encoder's private options and have to be set before avcodec_open2.
  av_opt_set_int(ctx->priv_data, "intra_vlc", options.intraVlc ? 1 : 0, 0);
  av_opt_set_int(ctx->priv_data, "non_linear_quant", options.nonLinearQuant ? 1 : 0, 0);
  av_opt_set_int(ctx->priv_data, "alternate_scan", options.alternateScan ? 1 : 0, 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) Die("cannot open the encoder");
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (!frame || !packet) Die("no frame");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = ctx->width;
  frame->height = ctx->height;
  if (av_frame_get_buffer(frame, 0) < 0) Die("no frame buffer");
  std::vector<Bytes> out;
  Picture picture;
  picture.Resize(width, height);
  for (u32 i = 0; i < count; ++i) {
    // The encoder may still hold a reference to the last buffer; this gives the frame a fresh one
    // in that case, so a waiting picture is not overwritten.
    if (av_frame_make_writable(frame) < 0) Die("frame not writable");
    draw(i, picture);
    const u8* planes[3] = {picture.y.data(), picture.cb.data(), picture.cr.data()};
    for (int p = 0; p < 3; ++p) {
      const u32 w = p ? width / 2 : width, h = p ? height / 2 : height;
      // Copied row by row, because linesize may be wider than the picture.
      for (u32 j = 0; j < h; ++j)
        std::copy_n(planes[p] + static_cast<size_t>(j) * w, w,
                    frame->data[p] + static_cast<size_t>(j) * frame->linesize[p]);
    }
    // Counts in units of time_base, so each picture lasts 1/25 second.
    frame->pts = i;
    if (avcodec_send_frame(ctx, frame) < 0) Die("cannot send a frame");
    Collect(ctx, packet, out);
  }
  // A null frame starts the flush, which releases the pictures the encoder held back.
  avcodec_send_frame(ctx, nullptr);
  Collect(ctx, packet, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

// For sound encoded in one go: both channels start from a fresh state, which is dropped
// afterwards.
Bytes EncodeMovieAdpcm(const std::vector<s16>& samples, bool stereo) {
  AdpcmChannel state[2];
  return EncodeMovieAdpcm(samples, stereo, state);
}

// Encodes interleaved samples block by block and leaves the decoder's resulting state in state,
// ready for the next packet. An incomplete last block is filled with silence, so a caller that
// cuts a track should cut on whole blocks.
Bytes EncodeMovieAdpcm(const std::vector<s16>& samples, bool stereo, AdpcmChannel state[2]) {
  const u32 channels = stereo ? 2 : 1;
  const size_t frames = samples.size() / channels;
  const size_t blocks = (frames + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples;
  Bytes out;
  for (size_t b = 0; b < blocks; ++b) {
    u8 predictor[2] = {}, shift[2] = {};
    u8 codes[2][kAdpcmFrameSamples] = {};
    for (u32 c = 0; c < channels; ++c) {
      s32 in[kAdpcmFrameSamples];
      for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
        const size_t at = b * kAdpcmFrameSamples + i;
        in[i] = at < frames ? samples[at * channels + c] : 0;
      }
      // Every predictor and shift, each code chosen against the decoder's own output.
      double best = -1.0;
      AdpcmChannel bestState;
      // Tries each pair of predictor and shift, but within a pair picks each code greedily, sample
      // by sample.
      for (u32 p = 0; p < static_cast<u32>(kAdpcmPredictors); ++p)
        for (u32 s = 0; s <= static_cast<u32>(kAdpcmMaxShift); ++s) {
          // A copy, so that a rejected attempt leaves the channel's state as it was.
          AdpcmChannel trial = state[c];
          u8 trialCodes[kAdpcmFrameSamples];
          double error = 0.0;
          for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
            // Coefficients are in 1/256 units. The history is decoded output and not input, so the
            // encoder predicts from the same values as the decoder.
            const s32 predicted = (kAdpcmCoefficients[p][0] * trial.mS1 + kAdpcmCoefficients[p][1] * trial.mS2) >> 8;
            // A larger shift means finer steps but less reach. For a difference of 10000, shift 1
            // has step 2048 and code 5, giving 10240; shift 2 has step 1024 and would need 10,
            // which is clamped to 7, giving 7168.
            const double step = std::ldexp(1.0, 12 - static_cast<int>(s));
            const s32 code = std::clamp<s32>(static_cast<s32>(std::lround((in[i] - predicted) / step)), -8, 7);
            // Keeps the low four bits of the two's complement: -3 is stored as 0xD.
            trialCodes[i] = static_cast<u8>(code & 0xF);
            const s32 decoded = AdpcmDecodeNibble(trial, trialCodes[i], p, s);
            error += static_cast<double>(decoded - in[i]) * (decoded - in[i]);
          }
          // A negative best means nothing has been tried yet; on a tie the earlier pair stays.
          if (best < 0.0 || error < best) {
            best = error;
            predictor[c] = static_cast<u8>(p);
            shift[c] = static_cast<u8>(s);
            std::copy_n(trialCodes, kAdpcmFrameSamples, codes[c]);
            bestState = trial;
          }
        }
      // The next block must continue from the winning attempt, as the decoder will.
      state[c] = bestState;
    }
    if (stereo) {
      // Stereo has one byte for both predictors, one for both shifts, then a byte per sample pair
      // with the first channel in the high half.
      out.push_back(static_cast<u8>(predictor[0] << 4 | predictor[1]));
      out.push_back(static_cast<u8>(shift[0] << 4 | shift[1]));
      for (u32 i = 0; i < kAdpcmFrameSamples; ++i) out.push_back(static_cast<u8>(codes[0][i] << 4 | codes[1][i]));
    } else {
      // Mono fits predictor and shift into one byte and stores two successive samples per byte,
      // the earlier in the high half.
      out.push_back(static_cast<u8>(predictor[0] << 4 | shift[0]));
      for (u32 i = 0; i < kAdpcmFrameSamples; i += 2)
        out.push_back(static_cast<u8>(codes[0][i] << 4 | codes[0][i + 1]));
    }
  }
  return out;
}

void AppendChunk(Bytes& out, u32 tag, const Bytes& payload) {
  MovieChunkHeader header;
  std::memcpy(header.mTag, &tag, sizeof header.mTag);
  // The size counts the header too, so an empty payload still has a nonzero size.
  header.mSize = static_cast<u32>(sizeof header + payload.size());
  PutRecord(out, header);
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes SoundHeaderPayload(const SoundTrack& track) {
  Bytes p;
  // The shortest big-endian form that stays positive once sign-extended.
  const auto record = [&p](u8 tag, u32 value) {
    // 48000 is 0xBB80, whose top bit would read as a sign in two bytes, so it takes three: 00 BB
    // 80. A channel count of 2 takes one.
    u32 length = 1;
    while (length < 4 && value >= (1u << (length * 8 - 1))) ++length;
    p.push_back(tag);
    p.push_back(static_cast<u8>(length));
    for (u32 i = length; i-- > 0;) p.push_back(static_cast<u8>(value >> (i * 8)));
  };
  p.push_back(moviesound::kRecordsStart);
  record(moviesound::kChannelCount, track.stereo ? 2 : 1);
  record(moviesound::kSampleRate, track.rate);
  record(moviesound::kCompression, 0);
  record(moviesound::kBitsPerSample, 16);
  // The end mark is followed by zeros up to a multiple of four bytes.
  p.push_back(moviesound::kListEnd);
  while (p.size() % 4) p.push_back(0);
  return p;
}

// The 4 is bytes per 16-bit stereo sample pair: 48000 Hz at 25 pictures makes 7680 bytes a packet.
// With a buffer of four packets the delay would be 3 and the lead 1. A negative result becomes 0.
int SoundLead(u32 rate, u32 picturesPerSecond) {
  // A packet is copied into the play buffer as soon as the play position has freed its room, so it
  // is heard one buffer later: (buffer - packet) / packet pictures after it set the picture clock.
  // The picture then waits for that clock two pictures behind its decode (display order lags
  // decode order by one, and the counter is one ahead of the picture).
  const double packetBytes = static_cast<double>(rate) * 4.0 / picturesPerSecond;
  const double delay = (kMoviePlayBufferBytes - packetBytes) / packetBytes;
  return std::max(0, static_cast<int>(std::lround(delay - 2.0)));
}

// Sound headers come first, one per track, followed by sound and pictures interleaved.
Bytes WriteMovie(const std::vector<Bytes>& pictures, const std::vector<SoundTrack>& tracks, const MovieLayout& layout) {
  Bytes out;
  for (const SoundTrack& t : tracks) AppendChunk(out, movietag::kSoundHeader, SoundHeaderPayload(t));
  // Each track cut into one packet a picture interval, on whole ADPCM frames.
  std::vector<std::vector<Bytes>> packets(tracks.size());
  size_t packetCount = 0;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const SoundTrack& track = tracks[t];
    const u32 channels = track.stereo ? 2 : 1;
    const size_t frames = track.samples.size() / channels;
    size_t start = 0;
    AdpcmChannel state[2];
    for (u32 j = 0; start < frames; ++j) {
      // Reckoned from the track's start and not from the last cut, so rounding does not add up. At
      // 2.5 ADPCM frames a picture, the cuts fall at 3, 5, 8 and 10.
      const double end = static_cast<double>(j + 1) * track.rate / layout.picturesPerSecond / kAdpcmFrameSamples;
      size_t stop = static_cast<size_t>(std::lround(end)) * kAdpcmFrameSamples;
      // Forces at least one ADPCM frame per packet, so the loop always advances; the max keeps the
      // upper bound from falling below the lower one. The min after it lets only the last packet
      // end inside a frame.
      stop = std::clamp(stop, start + kAdpcmFrameSamples, std::max(frames, start + kAdpcmFrameSamples));
      stop = std::min(stop, frames);
      std::vector<s16> part(track.samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                            track.samples.begin() + static_cast<std::ptrdiff_t>(stop * channels));
      packets[t].push_back(EncodeMovieAdpcm(part, track.stereo, state));
      start = stop;
    }
    packetCount = std::max(packetCount, packets[t].size());
  }
  // A negative layout.lead asks for a computed one, based on the first track's rate.
  const int lead =
      layout.lead >= 0 ? layout.lead : (tracks.empty() ? 0 : SoundLead(tracks[0].rate, layout.picturesPerSecond));
  size_t nextPacket = 0;
  // With lead 2, packets 0 to 2 go before picture 0 and packet 3 before picture 1. nextPacket is
  // kept between calls, so no packet is written twice.
  const auto soundUpTo = [&](size_t picturesBefore) {
    // Packet j goes where j - lead pictures precede it.
    while (nextPacket < packetCount && (static_cast<int>(nextPacket) - lead <= static_cast<int>(picturesBefore))) {
      // A track that has run out still gets an empty chunk, which keeps the tracks in step.
      for (size_t t = 0; t < tracks.size(); ++t)
        AppendChunk(out, movietag::kSoundData, nextPacket < packets[t].size() ? packets[t][nextPacket] : Bytes{});
      ++nextPacket;
    }
  };
  for (size_t k = 0; k < pictures.size(); ++k) {
    soundUpTo(k);
    AppendChunk(out, movietag::kPicture, pictures[k]);
  }
  soundUpTo(static_cast<size_t>(-1) / 2);
  if (layout.endChunk) AppendChunk(out, movietag::kEnd, {});
  return out;
}

}  // namespace mkdisc::movie
