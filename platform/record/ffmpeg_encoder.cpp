// SPDX-License-Identifier: MIT
// MP4, Matroska and WebM through FFmpeg's libraries: the frames converted here (BT.601
// studio range as the YUV4MPEG2 stream has it, or RGB as it is for the lossless FFV1),
// the sound resampled by libswresample only where the codec cannot take its rate.
#include "platform/record/encoded_video.h"

#include "platform/render/image_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace qx {

namespace {

// Turns pictures with timestamps and 16-bit stereo sound into one muxed file. A picture is held
// back until the next timestamp tells how long it lasts. Sound goes through a resampler, if one is
// needed, into a FIFO and leaves it in pieces of the encoder's frame size. Both paths end in
// encode(), which writes the packets to the shared muxer. The sink must be opened first and
// finished last, since finishing flushes each stage in turn before the trailer. The first failure
// is latched, and after it no more pictures or sound are taken.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FFmpeg names of a muxer and its two encoders; a null format marks a container that this sink
// does not write.
struct Codecs {
    const char* format;
    const char* video;
    const char* audio;
};

Codecs codecsFor(VideoContainer c) {
    switch (c) {
    case VideoContainer::mp4: return {"mp4", "libx264", "aac"};
    case VideoContainer::mkv: return {"matroska", "ffv1", "flac"};
    case VideoContainer::webm: return {"webm", "libvpx-vp9", "libopus"};
    case VideoContainer::y4m: break;
    }
    return {nullptr, nullptr, nullptr};
}

class FfmpegSink : public FrameSink {
public:
    ~FfmpegSink() override { release(); }

    // The order matters: openVideo() and openAudio() read the muxer's flags and add streams to it,
    // and the header can be written only when all streams exist. The file is created after the
    // encoders open, so a missing encoder does not touch the path. On failure, what was allocated
    // stays for release().
    bool open(const std::string& path, VideoContainer container, const VideoSettings& s) {
        settings_ = s;
        const Codecs names = codecsFor(container);
        if (names.format == nullptr) return fail("not an encoded container");
        int r = avformat_alloc_output_context2(&format_, nullptr, names.format, path.c_str());
        if (r < 0 || format_ == nullptr) return fail("no " + std::string(names.format) + " muxer");
        if (!openVideo(container, names.video)) return false;
        // A rate of 0 means no sound track: audio_ stays null, and sound() then accepts samples
        // and drops them.
        if (s.audioRate != 0 && !openAudio(container, names.audio)) return false;
        r = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return fail(avError(r));
        // Set before the header is written, so that a failing header still gets the file closed.
        opened_ = true;
        r = avformat_write_header(format_, nullptr);
        if (r < 0) return fail(avError(r));
        packet_ = av_packet_alloc();
        return packet_ != nullptr || fail("out of memory");
    }

    // Works one picture behind: with pictures at pts 0 and 3, the second call sends the first one
    // with a duration of 3 and holds the second. The timestamps must rise from call to call,
    // because durations are their differences and are looked up by pts.
    bool picture(const RgbImage* frame, int64_t pts) override {
        if (failed_) return false;
        if (held_ != nullptr && !sendHeld(pts)) return false;
        if (frame == nullptr) {
            // The same picture again: the frame converted before, shared.
            if (last_ == nullptr) return fail("a repeat before any frame");
            // The clone refers to the same pixel buffers, so a repeat costs no conversion and no
            // copy; only its pts is its own.
            held_ = av_frame_clone(last_);
        } else {
            held_ = convert(*frame);
        }
        if (held_ == nullptr) return fail("out of memory");
        held_->pts = pts;
        return true;
    }

    bool sound(const int16_t* stereo, size_t frames) override {
        if (failed_ || audio_ == nullptr) return !failed_;
        if (resampler_ != nullptr) {
            // An upper bound that counts samples still buffered in the resampler, so the converted
            // sound fits in one call.
            const int room = swr_get_out_samples(resampler_, int(frames));
            if (!reserve(room)) return false;
            const auto* in = reinterpret_cast<const uint8_t*>(stereo);
            const int got = swr_convert(resampler_, converted_->data, room, &in, int(frames));
            if (got < 0) return fail("resampling: " + avError(got));
            if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_->data), got) < got)
                return fail("out of memory");
        } else {
            // Without a resampler the encoder takes interleaved 16-bit samples at the show's rate,
            // so they go in unchanged as one plane. The cast only suits the FIFO's signature; the
            // samples are read, not written.
            void* planes[1] = {const_cast<int16_t*>(stereo)};
            if (av_audio_fifo_write(fifo_, planes, int(frames)) < int(frames))
                return fail("out of memory");
        }
        return drainSound(false);
    }

    // `endPts` is one past the last frame. With a picture held at 10 and an end of 20, it is sent
    // with duration 9 and its copy goes out at 19 with duration 1. A picture already held at 19 is
    // sent once. After a failure the flushing is skipped, but the file is still closed and
    // everything freed.
    bool finish(int64_t endPts) override {
        if (opened_ && !failed_) {
            if (held_ != nullptr && endPts > held_->pts + 1) {
                // The last picture again on the last frame, so that the video's end is a
                // frame's timestamp in every container and player.
                const int64_t last = endPts - 1;
                if (sendHeld(last)) {
                    held_ = av_frame_clone(last_);
                    if (held_ == nullptr) fail("out of memory");
                    if (held_ != nullptr) held_->pts = last;
                }
            }
            // The last picture lasts at least one frame, even when `endPts` is not beyond its
            // timestamp: held at 5 with an end of 5, it still gets a duration of 1.
            if (held_ != nullptr && !failed_) sendHeld(std::max(endPts, held_->pts + 1));
            if (audio_ != nullptr && resampler_ != nullptr && !failed_) {
                for (;;) { // the samples still inside the resampler's filter
                    // The floor of 1024 keeps the output room above zero; the null input below
                    // asks the resampler for its remaining samples.
                    const int room = std::max(swr_get_out_samples(resampler_, 0), 1024);
                    if (!reserve(room)) break;
                    const int got = swr_convert(resampler_, converted_->data, room, nullptr, 0);
                    if (got <= 0) break;
                    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_->data), got);
                }
            }
            if (audio_ != nullptr && !failed_) drainSound(true);
            // A null frame tells an encoder that its input has ended, and it then gives up the
            // packets it was delaying. Both encoders must be emptied before the trailer, after
            // which no packet can be written.
            if (!failed_) encode(video_, videoStream_, nullptr);
            if (audio_ != nullptr && !failed_) encode(audio_, audioStream_, nullptr);
            if (!failed_) {
                const int r = av_write_trailer(format_);
                if (r < 0) fail(avError(r));
            }
        }
        if (opened_) {
            // Output is buffered, so a write error such as a full disk may show only here or in
            // the flush on closing; both are checked so that it counts as a failure.
            if (format_->pb != nullptr && format_->pb->error < 0) fail(avError(format_->pb->error));
            const int r = avio_closep(&format_->pb);
            if (r < 0) fail(avError(r));
            opened_ = false;
        }
        release();
        return !failed_;
    }

    bool carriesTimestamps() const override { return true; }
    std::string error() const override { return error_; }

private:
    // Keeps the first reason, since later errors tend to follow from it. It returns false so that
    // callers can write `return fail(...)` or `ok || fail(...)`.
    bool fail(const std::string& why) {
        if (!failed_) error_ = why;
        failed_ = true;
        return false;
    }

    bool openVideo(VideoContainer container, const char* name) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) return fail(std::string("this FFmpeg has no ") + name + " encoder");
        video_ = avcodec_alloc_context3(codec);
        if (video_ == nullptr) return fail("out of memory");
        const PixelAspect aspect = fourByThreeAspect(settings_.width, settings_.height);
        video_->width = settings_.width;
        video_->height = settings_.height;
        // One tick is one frame, so a pts here is a plain frame number.
        video_->time_base = AVRational{1, settings_.fps};
        video_->framerate = AVRational{settings_.fps, 1};
        video_->sample_aspect_ratio = AVRational{aspect.x, aspect.y};
        // The machine's cores, up to 8: at 720x400 more frame threads cost CPU in waiting
        // and copying and gain little time.
        video_->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        // Also decides which branch convert() takes, so it must agree with the pixel format set
        // below.
        rgb_ = container == VideoContainer::mkv;
        if (rgb_) {
            video_->pix_fmt = AV_PIX_FMT_0RGB32;
            video_->colorspace = AVCOL_SPC_RGB;
        } else {
            video_->pix_fmt = AV_PIX_FMT_YUV420P;
            // These fields only describe the pixels to a player; they must match what yuv_
            // produces, or the colours come out shifted.
            video_->color_range = AVCOL_RANGE_MPEG;
            video_->colorspace = AVCOL_SPC_SMPTE170M;
            video_->chroma_sample_location = AVCHROMA_LOC_CENTER;
        }
        // Such containers keep the codec headers once, in the file's header. The flag must be set
        // before the encoder opens, so that it puts them in its extradata rather than in the
        // stream.
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        const VideoQuality& q = settings_.quality;
        switch (container) {
        case VideoContainer::mp4:
            av_dict_set(&options, "preset", "veryfast", 0);
            // A positive bit rate wins over crf. Otherwise a crf of 0 or more is passed as it is,
            // and a negative one means the default of 18.
            if (q.bitRate > 0) {
                video_->bit_rate = q.bitRate;
            } else {
                av_dict_set_int(&options, "crf", q.crf >= 0 ? q.crf : 18, 0);
            }
            break;
        case VideoContainer::webm:
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set(&options, "cpu-used", "5", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            if (q.bitRate > 0) {
                video_->bit_rate = q.bitRate;
            } else {
                // With a nonzero bit rate libvpx-vp9 treats crf as a limited quality mode; 0 asks
                // for constant quality alone.
                video_->bit_rate = 0;
                av_dict_set_int(&options, "crf", q.crf >= 0 ? q.crf : 31, 0);
            }
            break;
        case VideoContainer::mkv: // lossless whatever the quality asked
            // Version 3 of FFV1 is the one with slices, which threads can code side by side, and a
            // checksum for each slice.
            av_dict_set(&options, "level", "3", 0);
            av_dict_set(&options, "slices", "12", 0);
            av_dict_set(&options, "slicecrc", "1", 0);
            video_->gop_size = 70;
            break;
        case VideoContainer::y4m: break;
        }
        const int r = avcodec_open2(video_, codec, &options);
        // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed before
        // the result is checked, on success and failure alike.
        av_dict_free(&options);
        if (r < 0) return fail(std::string(name) + ": " + avError(r));
        videoStream_ = avformat_new_stream(format_, nullptr);
        if (videoStream_ == nullptr) return fail("out of memory");
        videoStream_->time_base = video_->time_base;
        videoStream_->sample_aspect_ratio = video_->sample_aspect_ratio;
        if (settings_.fps != 70 || settings_.exactRate)
            videoStream_->avg_frame_rate = video_->framerate;
        // Comes after the encoder is opened, because the extradata copied here is made then.
        avcodec_parameters_from_context(videoStream_->codecpar, video_);
        return true;
    }

    bool openAudio(VideoContainer container, const char* name) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) return fail(std::string("this FFmpeg has no ") + name + " encoder");
        audio_ = avcodec_alloc_context3(codec);
        if (audio_ == nullptr) return fail("out of memory");
        // The show's rate where the codec takes it, else 48 kHz (or its highest).
        int rate = int(settings_.audioRate);
        // A null list sets no limit, and the show's rate stays. With a list, 49716 becomes 48000
        // if that is in it; a list that ends at 44100 gives 44100.
        if (codec->supported_samplerates != nullptr) {
            bool takes = false, has48 = false;
            int highest = 0;
            for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
                takes = takes || *r == rate;
                has48 = has48 || *r == 48000;
                highest = std::max(highest, *r);
            }
            if (!takes) rate = has48 ? 48000 : highest;
        }
        AVSampleFormat format = AV_SAMPLE_FMT_S16;
        // 16-bit interleaved is preferred because it is what sound() receives; failing that, the
        // encoder's first format is taken.
        if (codec->sample_fmts != nullptr) {
            bool s16 = false;
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                s16 = s16 || *f == AV_SAMPLE_FMT_S16;
            if (!s16) format = codec->sample_fmts[0];
        }
        audio_->sample_fmt = format;
        audio_->sample_rate = rate;
        audio_->time_base = AVRational{1, rate};
        av_channel_layout_default(&audio_->ch_layout, 2);
        if (container == VideoContainer::mp4) audio_->bit_rate = 192000;
        if (container == VideoContainer::webm) audio_->bit_rate = 160000;
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(audio_, codec, nullptr);
        if (r < 0) return fail(std::string(name) + ": " + avError(r));
        audioStream_ = avformat_new_stream(format_, nullptr);
        if (audioStream_ == nullptr) return fail("out of memory");
        audioStream_->time_base = audio_->time_base;
        avcodec_parameters_from_context(audioStream_->codecpar, audio_);
        // A frame size of 0 means the encoder takes pieces of any length; 4096 is then used.
        frameSize_ = audio_->frame_size > 0 ? audio_->frame_size : 4096;
        // A different sample format alone also needs the resampler, even when the rate is kept:
        // FFmpeg's AAC encoder, for one, takes planar floats.
        if (rate != int(settings_.audioRate) || format != AV_SAMPLE_FMT_S16) {
            r = swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, format, rate,
                                    &audio_->ch_layout, AV_SAMPLE_FMT_S16, int(settings_.audioRate),
                                    0, nullptr);
            if (r < 0 || swr_init(resampler_) < 0) return fail("cannot set up the resampler");
        }
        fifo_ = av_audio_fifo_alloc(format, 2, frameSize_ * 4);
        return fifo_ != nullptr || fail("out of memory");
    }

    // Room for `samples` converted samples in `converted_`.
    bool reserve(int samples) {
        // nb_samples serves as the buffer's capacity here, not as the count of samples in it.
        // Growing discards the old contents, so room is reserved before each conversion.
        if (converted_ != nullptr && converted_->nb_samples >= samples) return true;
        av_frame_free(&converted_);
        converted_ = av_frame_alloc();
        if (converted_ == nullptr) return fail("out of memory");
        converted_->format = audio_->sample_fmt;
        converted_->nb_samples = std::max(samples, 4096);
        av_channel_layout_copy(&converted_->ch_layout, &audio_->ch_layout);
        return av_frame_get_buffer(converted_, 0) >= 0 || fail("out of memory");
    }

    // Returns a new frame that the caller owns and must give a pts, or null when memory runs out.
    // The frame has the size in the settings while the loops run over the image's size, so the two
    // must match. A fresh buffer each time matters, as the encoder may still refer to earlier
    // ones.
    AVFrame* convert(const RgbImage& image) {
        AVFrame* f = av_frame_alloc();
        if (f == nullptr) return nullptr;
        f->format = video_->pix_fmt;
        f->width = video_->width;
        f->height = video_->height;
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            return nullptr;
        }
        if (rgb_) {
            // 0RGB32 is B, G, R, 0 in memory on the little-endian hosts this runs on.
            for (int y = 0; y < image.height; ++y) {
                const uint8_t* p = image.rgb.data() + size_t(y) * size_t(image.width) * 3;
                // Frame rows are linesize bytes apart, which can be more than the pixels need, so
                // each row's start is computed anew.
                uint8_t* out = f->data[0] + size_t(y) * size_t(f->linesize[0]);
                for (int x = 0; x < image.width; ++x, p += 3, out += 4) {
                    // A pixel with R 10, G 20, B 30 is stored as 30, 20, 10, 0.
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    out[3] = 0;
                }
            }
        } else {
            const std::vector<uint8_t>& planes = yuv_.convert(image);
            const size_t w = size_t(image.width), h = size_t(image.height);
            // The planes lie packed one after another, the two chroma planes at half width and
            // height. For 720x400 they start at 0, 288000 and 360000.
            const uint8_t* from[3] = {planes.data(), planes.data() + w * h,
                                      planes.data() + w * h + (w / 2) * (h / 2)};
            for (int p = 0; p < 3; ++p) {
                const size_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
                for (size_t row = 0; row < ph; ++row)
                    std::memcpy(f->data[p] + row * size_t(f->linesize[p]), from[p] + row * pw, pw);
            }
        }
        // Keeps a second reference to the pixels, which picture() clones when the same picture is
        // repeated.
        av_frame_free(&last_);
        last_ = av_frame_clone(f);
        return f;
    }

    // Sends the frame held so far, which lasts until `untilPts`.
    bool sendHeld(int64_t untilPts) {
        // Noted before encoding, since the encoder may return this packet at once, or much later
        // and out of order.
        durations_[held_->pts] = untilPts - held_->pts;
        const bool ok = encode(video_, videoStream_, held_);
        // The encoder holds its own reference to the data, so the frame is dropped whether or not
        // sending worked.
        av_frame_free(&held_);
        return ok;
    }

    // With a frame size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay.
    // With `final` set those go too, as a short frame, which fixed-size encoders accept only as
    // the last.
    bool drainSound(bool final) {
        while (!failed_ && (av_audio_fifo_size(fifo_) >= frameSize_ ||
                            (final && av_audio_fifo_size(fifo_) > 0))) {
            const int n = std::min(av_audio_fifo_size(fifo_), frameSize_);
            AVFrame* f = av_frame_alloc();
            if (f == nullptr) return fail("out of memory");
            f->format = audio_->sample_fmt;
            f->nb_samples = n;
            f->sample_rate = audio_->sample_rate;
            av_channel_layout_copy(&f->ch_layout, &audio_->ch_layout);
            if (av_frame_get_buffer(f, 0) < 0 ||
                av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->data), n) < n) {
                av_frame_free(&f);
                return fail("out of memory");
            }
            // Counts samples from 0 without gaps, so the sound's place against the picture rests
            // only on how many samples were delivered.
            f->pts = audioPts_;
            audioPts_ += n;
            // The result needs no check here: a failure sets failed_, which ends the loop.
            encode(audio_, audioStream_, f);
            av_frame_free(&f);
        }
        return !failed_;
    }

    // Sends a frame (or the end, null) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        // The loop below empties the encoder until it asks for more input, so it has room for the
        // next frame sent.
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail(std::string(codec->codec->name) + ": " + avError(r));
        for (;;) {
            r = avcodec_receive_packet(codec, packet_);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail(std::string(codec->codec->name) + ": " + avError(r));
            if (codec == video_) {
                // The lookup must come before the rescaling below, while the pts is still the
                // frame number used as the key.
                const auto d = durations_.find(packet_->pts);
                if (d != durations_.end()) {
                    packet_->duration = d->second;
                    durations_.erase(d);
                }
            }
            // The muxer may have replaced the stream's time base when it wrote the header. With a
            // base of 1/1000, pts 35 at 70 fps becomes 500; the duration is scaled likewise.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            // The muxer orders packets across both streams and takes over the packet's data,
            // leaving packet_ blank for the next round.
            r = av_interleaved_write_frame(format_, packet_);
            if (r < 0) return fail(avError(r));
        }
    }

    // Can run twice, from finish() and then the destructor: the calls given an address reset their
    // pointer, and the FIFO and muxer pointers are cleared by hand. The streams belong to format_
    // and go with it.
    void release() {
        av_frame_free(&held_);
        av_frame_free(&last_);
        av_frame_free(&converted_);
        av_packet_free(&packet_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        swr_free(&resampler_);
        if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
        if (format_ != nullptr) {
            // Still open only when the sink is destroyed without finish(); the file is then closed
            // without a trailer.
            if (opened_) avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

    VideoSettings settings_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* held_ = nullptr;      // the newest frame, sent once its length is known
    AVFrame* last_ = nullptr;      // the last picture converted, for repeats
    AVFrame* converted_ = nullptr; // resampled sound on its way to the FIFO
    AVPacket* packet_ = nullptr;
    Yuv420Converter yuv_;
    std::map<int64_t, int64_t> durations_; // video pts -> frames it lasts
    int frameSize_ = 4096;
    // The pts of the next sound frame, in samples at the encoder's rate.
    int64_t audioPts_ = 0;
    bool rgb_ = false;
    bool opened_ = false;
    bool failed_ = false;
    std::string error_;
};

} // namespace

std::unique_ptr<FrameSink> openEncodedVideo(const std::string& path, VideoContainer container,
                                            const VideoSettings& settings, std::string& error) {
    av_log_set_level(AV_LOG_FATAL); // failures are reported by the recorder, one line each
    auto sink = std::make_unique<FfmpegSink>();
    if (!sink->open(path, container, settings)) {
        // finish() releases what was opened and closes the file without a trailer, because failed_
        // is already set. The file itself may remain at the path.
        error = sink->error();
        sink->finish(0);
        return nullptr;
    }
    return sink;
}

} // namespace qx
