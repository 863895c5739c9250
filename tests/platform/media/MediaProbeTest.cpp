// Reading a media file's length with libavformat: local files, remote files
// read by byte ranges, and the files that must fail (missing, not media,
// cut short, playlists that would open other files).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/RemoteSource.h"
#include "platform/net/HttpClient.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace {

std::string media(const std::string& name) { return testsupport::fixturePath("media/" + name); }

std::string bytesOf(const std::string& path) { return base::files::readFile(path).value_or(""); }

// The length ffprobe reads, or NaN when ffprobe is not installed.
double ffprobeDuration(const std::string& path) {
  int status = 0;
  std::string out = testsupport::runCommand(
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null", &status);
  if (status != 0 || out.empty()) return NAN;
  return std::atof(out.c_str());
}

TEST(MediaProbeTest, ReadsTheLengthOfLessonFiles) {
  struct Case {
    const char* file;
    double seconds;  // as made by make_media.sh
    bool video;
  };
  const Case cases[] = {
      {"lesson.mp4", 12.0, true},
      {"lesson-tail.mp4", 12.0, true},  // index at the end of the file
      {"lesson.mp3", 7.704, false},     // 7.5 s of sound and the encoder's padding
      {"hour.mp4", 3600.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = media::probeFile(media(c.file));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(r.duration, c.seconds, 0.001);
    EXPECT_EQ(r.hasVideo, c.video);
    double independent = ffprobeDuration(media(c.file));
    if (!std::isnan(independent)) {
      EXPECT_NEAR(r.duration, independent, 0.001);
    }
  }
}

class BrokenMediaTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_.path() + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, bytes));
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(BrokenMediaTest, MissingCutAndNonMediaFilesFail) {
  std::string mp4 = bytesOf(media("lesson.mp4"));
  std::string tail = bytesOf(media("lesson-tail.mp4"));
  std::string mp3 = bytesOf(media("lesson.mp3"));
  ASSERT_FALSE(mp4.empty());
  struct Case {
    const char* what;
    std::string path;
    const char* why;  // a piece of the error text
  };
  const Case cases[] = {
      {"missing", dir_.path() + "/none.mp4", "not a media file"},
      {"empty", write("empty.mp4", ""), "not a media file"},
      {"text", write("notes.mp4", std::string(4000, 'x') + "\nnot a video\n"), "not a media file"},
      // The index is whole but the media it points at stops half-way.
      {"cut after its index", write("cut.mp4", mp4.substr(0, mp4.size() * 6 / 10)), "cut"},
      // The index lies at the end, which is gone.
      {"cut before its index", write("cut-tail.mp4", tail.substr(0, tail.size() * 9 / 10)), "not a media file"},
      {"cut mp3", write("cut.mp3", mp3.substr(0, mp3.size() / 2)), "cut"},
      // Its frames (72 bytes each) follow one another to the last byte, but
      // the last 20 of them are gone: counted, they stop 1.44 s short.
      {"mp3 cut between two frames", write("cut-frames.mp3", mp3.substr(0, mp3.size() - 72 * 20)), "cut"},
      // As long as the whole file, its last third zeros (a download that
      // never came back to fill it).
      {"mp3 ending in zeros",
       write("zeros.mp3", mp3.substr(0, mp3.size() * 2 / 3) + std::string(mp3.size() - mp3.size() * 2 / 3, '\0')),
       "cut"},
      {"path with a colon", write("http:x.mp4", "nothing"), "not a media file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = media::probeFile(c.path);
    EXPECT_FALSE(r.ok) << "length " << r.duration;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
  }
}

TEST_F(BrokenMediaTest, AnMp3WithATagAfterItsLastFrameIsWhole) {
  // An ID3v1 tag (its last 128 bytes, after the sound) is no frame and no
  // sign of a cut.
  std::string tag = "TAG" + std::string("Lesson").append(24, '\0') + std::string(95, '\0');
  ASSERT_EQ(tag.size(), 128u);
  auto r = media::probeFile(write("tagged.mp3", bytesOf(media("lesson.mp3")) + tag));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(r.duration, 7.704, 0.001);
}

TEST_F(BrokenMediaTest, AFilePointingAtOtherFilesIsNotFollowed) {
  // A playlist and a concatenation list, each naming a good lesson file next
  // to them: opening them would read (or, named by address, fetch) what they
  // name.
  ASSERT_TRUE(base::files::copyFile(media("lesson.mp4"), dir_.path() + "/lesson.mp4"));
  std::string playlist = write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:12\n#EXTINF:12.0,\nlesson.mp4\n#EXT-X-ENDLIST\n");
  std::string concat = write("list.txt", "ffconcat version 1.0\nfile lesson.mp4\n");
  for (const auto& path : {playlist, concat}) {
    SCOPED_TRACE(path);
    auto r = media::probeFile(path);
    EXPECT_FALSE(r.ok) << "followed to a length of " << r.duration;
    EXPECT_NE(r.error.find("not a media file the player takes"), std::string::npos) << r.error;
  }
}

class RemoteProbeTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    std::string dir = data_.path() + "/course/7/l1";
    ASSERT_TRUE(base::files::createDirectories(dir));
    for (const char* f : {"lesson.mp4", "lesson-tail.mp4", "lesson.mp3"})
      ASSERT_TRUE(base::files::copyFile(media(f), dir + "/" + f));
    ASSERT_TRUE(base::files::writeFileAtomically(dir + "/notes.mp4", std::string(30000, 'x')));
    sample::Server::Options o;
    o.dataDir = data_.path();
    files_ = std::make_unique<sample::Server>(o);
    ASSERT_TRUE(files_->start());
  }
  void TearDown() override {
    files_.reset();
    TestAppTest::TearDown();
  }
  std::string url(const std::string& name) const { return files_->baseUrl() + "/course/7/l1/" + name; }

  testsupport::TempDir data_;
  std::unique_ptr<sample::Server> files_;
};

TEST_F(RemoteProbeTest, ReadsAStreamByRanges) {
  // Small chunks, so that finding the index at the end of the file shows as
  // a request for a range there.
  media::RemoteSource source(net::HttpClient::shared(), url("lesson-tail.mp4"), nullptr, 2048);
  auto r = media::probeSource(source);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(r.duration, 12.0, 0.001);
  int64_t size = base::files::fileSize(media("lesson-tail.mp4"));
  EXPECT_EQ(source.size(), size);
  auto requests = files_->requests();
  ASSERT_EQ(static_cast<int>(requests.size()), source.requestCount());
  bool readNearTheEnd = false;
  for (const auto& q : requests) {
    ASSERT_EQ(q.headers.count("range"), 1u) << q.path;
    long long first = std::atoll(q.headers.at("range").c_str() + 6);  // "bytes=N-M"
    readNearTheEnd = readNearTheEnd || first > size - 2048;
  }
  EXPECT_TRUE(readNearTheEnd);

  for (const char* f : {"lesson.mp4", "lesson.mp3"}) {
    media::RemoteSource whole(net::HttpClient::shared(), url(f));
    auto w = media::probeSource(whole);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_NEAR(w.duration, media::probeFile(media(f)).duration, 1e-6);
  }
}

TEST_F(RemoteProbeTest, AServerIgnoringRangesIsReadWhole) {
  std::string body = bytesOf(media("lesson-tail.mp4"));
  files_->handle("whole", [body](const sample::RecordedRequest&) {
    return sample::Response{200, body, "video/mp4"};
  });
  media::RemoteSource source(net::HttpClient::shared(), files_->baseUrl() + "/device/whole.do", nullptr, 2048);
  auto r = media::probeSource(source);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(r.duration, 12.0, 0.001);
  EXPECT_EQ(source.requestCount(), 1);
}

TEST_F(RemoteProbeTest, UnreadableStreamsFail) {
  files_->setControl("/course/7/l1/lesson.mp3", {.dropAfterBytes = 1000});
  for (const char* f : {"missing.mp4", "notes.mp4", "lesson.mp3"}) {
    SCOPED_TRACE(f);
    media::RemoteSource source(net::HttpClient::shared(), url(f));
    EXPECT_FALSE(media::probeSource(source).ok);
  }
}

}  // namespace
