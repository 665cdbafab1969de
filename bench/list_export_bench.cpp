// The list exports saved to files over 100,000 rows x 6 columns of Chinese paths (the
// spreadsheet over the 65,000 rows a sheet holds with its title, names and
// comment rows), each beside writing the same bytes through one buffered
// stream from the same cells; and the marking of matching rows beside reading
// every cell once. Target: each at most 1.5 times its peer's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "ratio_reporter.h"
#include "windows/export/list_export.h"
#include "windows/export/list_marking.h"

namespace {

constexpr int16_t kColumns = 6;

class BenchRows : public IListRows {
 public:
  // Every row starts ticked, so the first marking has ticks to clear.
  explicit BenchRows(int32_t rows) : checked_(rows, true) {
    const wchar_t* folders[] = {L"C:\\Program Files\\卫犀\\", L"D:\\下载\\软件\\",
                                L"C:\\Documents and Settings\\用户\\桌面\\",
                                L"E:\\备份\\二零零九年\\照片\\"};
    // Stores the cells row by row. The folder index moves with both row and column, so row 0 uses
    // folders 0, 1, 2, 3, 0, 1 and neighbouring cells differ. The number r * 6 + c is unique and
    // ends at 599999 in row 99999, column 5, the one cell the marking keywords match.
    for (int32_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < kColumns; ++c)
        cells_.push_back(folders[(r + c) % 4] + std::wstring(L"文件样本") +
                         std::to_wstring(r * kColumns + c) + L".exe");
  }
  int32_t Count() const override { return static_cast<int32_t>(checked_.size()); }
  int16_t ColumnCount() const override { return kColumns; }
  std::wstring ColumnText(int16_t column) const override {
    return L"路径" + std::to_wstring(column + 1);
  }
  std::wstring SubItemText(int32_t item, int32_t column) const override {
    // Item 2, column 3 is cell 2 * 6 + 3 = 15. Neither index is checked. The text is returned as a
    // copy, a cost the exporters and their peers both pay.
    return cells_[static_cast<size_t>(item) * kColumns + column];
  }
  bool ItemChecked(int32_t item) const override { return checked_[item]; }
  bool ItemSelected(int32_t) const override { return false; }
  void SetItemChecked(int32_t item, bool checked) override { checked_[item] = checked; }
  // Selection is not kept: setting it does nothing and ItemSelected answers false for every row.
  void SetItemSelected(int32_t, bool) override {}

 private:
  std::vector<std::wstring> cells_;
  std::vector<bool> checked_;
};

// Built on the first call and kept until exit. main calls it once up front, so the building falls
// outside the timings.
const BenchRows& Rows() {
  static const BenchRows rows(100000);
  return rows;
}
const BenchRows& SheetRows() {
  static const BenchRows rows(65000);
  return rows;
}

std::wstring OutFile(const wchar_t* name) { return os::TempFolder() + L"korvanta-bench-" + name; }

// One buffered stream, as a plain writer would use it.
struct Stream {
  FILE* f;
  // Must stay alive until the file is closed. It does, because the destructor's body runs fclose
  // before the members are destroyed.
  std::vector<char> buffer = std::vector<char>(1 << 16);
  explicit Stream(const std::wstring& path) {
    f = std::fopen(text::ToUtf8(path).c_str(), "wb");
    // setvbuf has to come before the first write to the stream.
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  }
  ~Stream() { std::fclose(f); }
  void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }
};

void BM_Text(benchmark::State& state) {
  const auto names = basHelper::GetListViewColumnNames(Rows());
  for (auto _ : state)
    if (!basHelper::SaveListViewToText(Rows(), names, true, L",", false, OutFile(L"text.txt")))
      state.SkipWithError("save failed");
}

void BM_TextPeer(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    // Opened inside the loop, so its destructor flushes and closes the file within every timed
    // iteration, and the peer pays for the whole write.
    Stream out(OutFile(L"text-peer.txt"));
    for (int16_t c = 0; c < kColumns; ++c) {
      if (c) out.Put(",");
      out.Put(text::ToAnsi(rows.ColumnText(c)));
    }
    out.Put("\r\n");
    for (int32_t r = 0; r < rows.Count(); ++r) {
      for (int16_t c = 0; c < kColumns; ++c) {
        if (c) out.Put(",");
        out.Put(text::ToAnsi(rows.SubItemText(r, c)));
      }
      out.Put("\r\n");
    }
    // The extra line end belongs to the expected output; without it main would report that the
    // files differ.
    out.Put("\r\n");
  }
}

void BM_Xml(benchmark::State& state) {
  const auto names = basHelper::GetListViewColumnNames(Rows());
  for (auto _ : state)
    if (!basHelper::SaveListViewToXML(Rows(), names, L"Items", L"Item", true, OutFile(L"list.xml")))
      state.SkipWithError("save failed");
}

void BM_XmlPeer(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    Stream out(OutFile(L"list-peer.xml"));
    // The declared encoding goes with the ToAnsi conversion of the names and cells below.
    out.Put("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n<Items Count=\"" +
            std::to_string(rows.Count()) + "\">\r\n");
    for (int32_t r = 0; r < rows.Count(); ++r) {
      out.Put("\t<Item ");
      for (int16_t c = 0; c < kColumns; ++c) {
        if (c) out.Put(" ");
        // Cell texts go in without escaping, which works because the BenchRows texts contain no
        // quotes, ampersands or angle brackets. Other sample texts with such characters would need
        // it here.
        out.Put(text::ToAnsi(rows.ColumnText(c)) + "=\"" + text::ToAnsi(rows.SubItemText(r, c)) +
                "\"");
      }
      out.Put(" />\r\n");
    }
    out.Put("</Items>\r\n\r\n");
  }
}

const basHelper::BiffPageTexts kTexts{L"澄岚工坊-卫犀(Korvanta)", L"https://www.korvanta.com/"};

// Frame and BM_Biff both export through this function, so the frame cut from one file fits the
// sheet the peer is compared with.
bool ExportSheet(const std::wstring& file) {
  return basHelper::ExportListViewToBiff(SheetRows(), basHelper::GetListViewColumnNames(SheetRows()),
                                         false, file, kTexts.page_header, false, true, L"宋体", 12,
                                         kTexts);
}

void BM_Biff(benchmark::State& state) {
  for (auto _ : state)
    if (!ExportSheet(OutFile(L"sheet.xls"))) state.SkipWithError("export failed");
}

// The records before the first list cell and after the last one, taken from
// the writer's own file, so the peer writes the same bytes.
struct SheetFrame {
  std::string head, tail;
};
const SheetFrame& Frame() {
  // The lambda runs once, on the first call. It exports a real sheet, cuts the two ends out of it
  // and deletes the file; main triggers this before any timing.
  static const SheetFrame frame = [] {
    SheetFrame f;
    const std::wstring file = OutFile(L"frame.xls");
    ExportSheet(file);
    const auto bytes = os::ReadFile(file).value_or(os::Bytes{});
    const std::string all(bytes.begin(), bytes.end());
    // Walk the records to the third row's first cell (row field 2).
    size_t at = 0;
    // Eight bytes are needed to look at a record: type and length, two bytes each, then the row
    // and column fields.
    while (at + 8 <= all.size()) {
      const auto u16 = [&](size_t i) {
        // Low byte first, so 04 00 reads as 4. The step through uint8_t keeps bytes above 127 from
        // being sign-extended where char is signed.
        return static_cast<uint16_t>(static_cast<uint8_t>(all[i]) |
                                     (static_cast<uint8_t>(all[i + 1]) << 8));
      };
      // Type 4 is the label record that PutLabel writes. Rows 0 and 1 hold what stands above the
      // list, so the first label of row 2 is the first list cell.
      if (u16(at) == 0x0004 && u16(at + 4) == 2) break;
      // The length field leaves out the four header bytes: a length of 28 means a step of 32 to
      // the next record.
      at += 4 + u16(at + 2);
    }
    f.head = all.substr(0, at);
    // The comment cell, protection and EOF.
    const std::string comment = text::ToAnsi(kTexts.comments);
    // Counted back from the end of the file: 4 header bytes, 8 fixed bytes and the text for the
    // comment label, then 6 for the protection record and 4 for EOF. A comment of 20 bytes would
    // make a tail of 42.
    f.tail = all.substr(all.size() - (4 + 8 + comment.size()) - 6 - 4);
    os::RemoveFile(file);
    return f;
  }();
  return frame;
}

// Appends one label record: a 4-byte header, 8 fixed bytes and the text. For row 2, column 1 and
// 20 bytes of text the head is 04 00 1C 00 02 00 01 00 00 00 01 14 in hexadecimal. The text length
// has a single byte, so a text may have at most 255 bytes.
void PutLabel(std::string& out, uint16_t row, uint16_t column, const std::string& bytes) {
  const uint16_t length = static_cast<uint16_t>(8 + bytes.size());
  const char head[] = {4, 0, static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                       static_cast<char>(row & 0xFF), static_cast<char>(row >> 8),
                       static_cast<char>(column & 0xFF), static_cast<char>(column >> 8),
                       0, 0, 1, static_cast<char>(bytes.size())};
  out.append(head, sizeof head);
  out += bytes;
}

void BM_BiffPeer(benchmark::State& state) {
  const auto& rows = SheetRows();
  // Fetched ahead of the loop so that no iteration pays for it.
  const SheetFrame& frame = Frame();
  std::string record;
  for (auto _ : state) {
    Stream out(OutFile(L"sheet-peer.xls"));
    out.Put(frame.head);
    for (int32_t r = 0; r < rows.Count(); ++r)
      for (int16_t c = 0; c < kColumns; ++c) {
        // clear keeps the string's memory, so the cells do not each cost a new allocation for the
        // record.
        record.clear();
        // Rows 0 and 1 are already in the head, so list row 0 becomes sheet row 2. The last,
        // 64999, becomes 65001 and still fits the 16-bit field.
        PutLabel(record, static_cast<uint16_t>(r + 2), static_cast<uint16_t>(c),
                 text::ToAnsi(rows.SubItemText(r, c)));
        out.Put(record);
      }
    out.Put(frame.tail);
  }
}

// The marking's rows, read by its peer as well: the same cells in the same
// memory. The first marking unticks all rows but the last; later ones change none.
BenchRows& MarkRows() {
  // A set of its own, not Rows(), because marking changes the ticks.
  static BenchRows rows(100000);
  return rows;
}
// The keyword, and one with letters (compared by their lower case).
constexpr const wchar_t* kMarkKeyword = L"样本599999";
constexpr const wchar_t* kMarkLettersKeyword = L"样本599999.EXE";

// Without parameters, so that main can hand either marking to MarkRounds as a plain function
// pointer.
void MarkOnce() { basHelper::MarkMatchingItems(MarkRows(), kMarkKeyword); }
void MarkLettersOnce() { basHelper::MarkMatchingItems(MarkRows(), kMarkLettersKeyword); }

// Reading every cell once.
void ReadOnce() {
  const BenchRows& rows = MarkRows();
  size_t chars = 0;
  for (int32_t r = 0; r < rows.Count(); ++r)
    for (int16_t c = 0; c < kColumns; ++c) chars += rows.SubItemText(r, c).size();
  // Uses the sum, so the compiler cannot drop the reads as having no effect.
  benchmark::DoNotOptimize(chars);
}

void BM_Mark(benchmark::State& state) {
  for (auto _ : state) MarkOnce();
}

void BM_MarkPeer(benchmark::State& state) {
  for (auto _ : state) ReadOnce();
}

// Marking beside reading in alternating rounds, three passes each: the median
// of the rounds' ratios, so other work on the machine falls on both sides.
struct RoundRatios {
  double median, low, high;
};
// A ratio above 1 means marking is slower than reading. rounds must be at least 1, and an odd
// number gives a true middle: the fifth of nine.
RoundRatios MarkRounds(void (*mark_once)(), int rounds) {
  using Clock = std::chrono::steady_clock;
  auto time = [](void (*pass)()) {
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) pass();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    const double mark = time(mark_once);
    // Three passes stand on either side of the division, so they cancel and the ratio is that of a
    // single pass.
    ratios.push_back(mark / time(ReadOnce));
  }
  std::sort(ratios.begin(), ratios.end());
  // The lowest and highest ratios are the first and last only because the vector has just been
  // sorted.
  return {ratios[ratios.size() / 2], ratios.front(), ratios.back()};
}

BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Biff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BiffPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPeer)->Unit(benchmark::kMillisecond);

// Wall time beside processor time: on a busy machine the second is the steadier figure.
class CpuRatioReporter : public RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class must still see the runs: it fills the times that main reads beside cpu.
    RatioReporter::ReportRuns(runs);
    // Stored under the reported name. These benchmarks set no MinTime, so the plain function name
    // is the key main asks for.
    for (const auto& r : runs) cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  std::map<std::string, double> cpu;
};

bool SameBytes(const wchar_t* a, const wchar_t* b) {
  return os::ReadFile(OutFile(a)) == os::ReadFile(OutFile(b));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The rows and the peer's frame are made before any timing.
  Rows();
  SheetRows();
  Frame();
  // Makes the one marking that changes ticks, clearing 99,999 of them, so the timed ones all start
  // from the same settled state.
  MarkOnce();
  CpuRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ours and peer names must match the registered functions. A null file means there is no
  // output to compare, as for marking.
  const struct {
    const char* what;
    const char* ours;
    const char* peer;
    const wchar_t* file;
    const wchar_t* peer_file;
  } pairs[] = {
      {"delimited text, 100,000 rows", "BM_Text", "BM_TextPeer", L"text.txt", L"text-peer.txt"},
      {"XML, 100,000 rows", "BM_Xml", "BM_XmlPeer", L"list.xml", L"list-peer.xml"},
      {"spreadsheet, 65,000 rows", "BM_Biff", "BM_BiffPeer", L"sheet.xls", L"sheet-peer.xls"},
      {"marking, 100,000 rows", "BM_Mark", "BM_MarkPeer", nullptr, nullptr},
  };
  for (const auto& p : pairs) {
    const double ours = reporter.times[p.ours], peer = reporter.times[p.peer];
    // A pair without a positive time on both sides, such as one left out by a filter, gets no
    // line; this also guards the division.
    if (ours <= 0 || peer <= 0) continue;
    const double ours_cpu = reporter.cpu[p.ours], peer_cpu = reporter.cpu[p.peer];
    std::printf(
        "%s: %.1f ms beside %.1f ms, ratio %.2fx; processor time ratio %.2fx (target at most "
        "1.5x)%s\n",
        p.what, ours, peer, ours / peer, peer_cpu > 0 ? ours_cpu / peer_cpu : 0.0,
                p.file && !SameBytes(p.file, p.peer_file) ? " -- THE FILES DIFFER" : "");
  }
  const struct {
    const char* what;
    void (*mark_once)();
  } markings[] = {{"marking beside reading", MarkOnce},
                  {"marking with letters beside reading", MarkLettersOnce}};
  for (const auto& m : markings) {
    // Runs outside the benchmark library, so a filter on the command line does not skip it. Nine
    // rounds make 27 marking and 27 reading passes for each keyword.
    const RoundRatios rounds = MarkRounds(m.mark_once, 9);
    std::printf(
        "%s, 9 alternating rounds: median ratio %.2fx (rounds %.2f-%.2fx; target at most 1.5x)\n",
        m.what, rounds.median, rounds.low, rounds.high);
  }
  // Only now, since SameBytes has read these files in the loop above.
  for (const wchar_t* f : {L"text.txt", L"text-peer.txt", L"list.xml", L"list-peer.xml",
                           L"sheet.xls", L"sheet-peer.xls"})
    os::RemoveFile(OutFile(f));
  benchmark::Shutdown();
  return 0;
}
