// The bytes a collection writes, held to the ones the message-by-message
// reading of an area wrote before the area was read through one listing
// and whole-file reads: messages.dat and every index file of a fixture
// area that exercises each turn of the text copy (kludges, soft returns,
// line feeds, NULs, long lines with and without blanks, a huge line, texts
// longer than one read and than the body kept in memory), private and
// personal messages, gaps, names in upper case, dates that do and do not
// parse. The fingerprints were taken from that reading.
#include <cstdint>
#include <map>

#include "download/download_fixture.h"
#include "download/network_collection.h"

namespace qwk::test {

namespace {

uint64_t Fingerprint(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A text of `lines` lines drawn from `seed`: words of letters with blanks,
// now and then a kludge, a soft return, a line feed, a run without blanks,
// a NUL; `longLine`, when not 0, is one line of that many letters.
std::string Text(uint32_t seed, int lines, size_t longLine = 0) {
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string text;
  for (int l = 0; l < lines; ++l) {
    uint32_t kind = next() % 40;
    if (kind == 0) text += "\x01MSGID: 2:250/12 " + std::to_string(next());
    if (kind == 1) text += std::string(90 + next() % 60, 'w');  // no blank to break at
    size_t width = next() % 150;
    while (text.size() % 1000 < 999 && width-- > 0) {
      uint32_t c = next() % 64;
      if (c < 10) text += ' ';
      else if (c == 10 && kind == 2) text += '\x8D';
      else if (c == 11 && kind == 3) text += '\n';
      else if (c == 12 && kind == 4) text += '\x01';
      else if (c == 13 && kind == 5) text.push_back('\0');
      else text += static_cast<char>('a' + c % 26);
    }
    text += '\r';
  }
  if (longLine) text += std::string(longLine, 'L') + "\r";
  return text;
}

}  // namespace

class CollectionBytesTest : public DownloadFixture {};

TEST_F(CollectionBytesTest, MessagesDatAndIndexesAreTheBytesOfTheMessageByMessageReading) {
  const int kTop = 400;
  Mark("1.msg", kTop);
  for (int n = 2; n <= kTop; ++n) {
    if (n % 17 == 0) continue;  // gaps
    uint32_t seed = static_cast<uint32_t>(n) * 2654435761u;
    std::string text = Text(seed, 5 + n % 30, n % 97 == 0 ? 100000 : 0);
    if (n == 101) text = Text(seed, 1200);        // longer than one read
    if (n == 202) text = std::string(300000, 'x') + "\r";  // past the body kept in memory
    if (n % 53 == 0) text.push_back('\0');  // a NUL ends the stored text
    if (n % 89 == 0) text += "junk after the end\r";
    const char* to = n % 11 == 0 ? "John Doe" : n % 13 == 0 ? "JOHN DOE" : "All";
    const char* from = n % 19 == 0 ? "john doe" : "Writer";
    uint16_t attribute = n % 7 == 0 ? kAttrPrivate : 0;
    const char* date = n % 23 == 0 ? "no date at all" : "02 Apr 94  10:11:12";
    std::string subject = "Subject of message " + std::to_string(n);
    Stored(n, from, to, subject.c_str(), text, attribute, date);
    if (n % 29 == 0) {
      std::filesystem::rename(dir / ("echo/chat/" + std::to_string(n) + ".msg"),
                              dir / ("echo/chat/" + std::to_string(n) + ".MSG"));
    }
  }
  WriteFile(dir / "echo/chat/300.msg", "short");  // shorter than its header
  net->userAreas.SetAreaName(0, "CHAT");
  net->userAreas.SetSubscribed(0, true);
  net->userAreas.SetLastRead(0, 0);
  kernel.Silence(100000);
  OpenMessages();
  WriteProducerBlock(messages);
  EXPECT_TRUE(CollectArea(*door, *net, 0, 0, messages, 0).ok());
  std::string bytes = MessagesBytes();

  std::map<std::string, uint64_t> got = {{"messages.dat", Fingerprint(bytes)}};
  for (const auto& e : std::filesystem::directory_iterator(dir / "qwk")) {
    got[e.path().filename().string()] = Fingerprint(ReadFile(e.path()));
  }
  const std::map<std::string, uint64_t> expected = {
      {"messages.dat", 0x66919bd543a4201eull},
      {"004.ndx", 0x3334574324aede22ull},
      {"personal.ndx", 0x07a4109d07b87f18ull},
  };
  EXPECT_EQ(got, expected);
  EXPECT_GT(ReadMessages(bytes).size(), 300u);
  EXPECT_EQ(net->userAreas.LastRead(0), kTop);
  EXPECT_EQ(bytes.size() % kQwkBlockSize, 0u);
}

}  // namespace qwk::test
