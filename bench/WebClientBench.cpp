// Download speed of the blocking web client over loopback against curl, in the same run and
// from the same local servers: a 200 MB file over HTTP (python3's http.server) and over
// HTTPS (openssl s_server -HTTP with a test certificate that both clients trust, serving
// prepared replies that declare their Content-Length, as download servers do), and 1,000
// sequential small HTTPS requests, each on a new connection (the server closes after every
// reply, and the client never reuses one; both clients resume the TLS session the server gave
// the last one). curl writes to /dev/null; the client keeps the body in memory, as its callers
// do. So the 200 MB rows also run against an anchor that keeps the body in memory too: libcurl
// in this process, its write callback appending to a growing buffer. The 200 MB rows are
// measured in five passes each and compared by their median pass. The clients run on one core
// (the one `taskset` gave, else the first the bench may use), the servers on another. The
// closing lines give each ratio (ours / anchor), and last what merely touching a fresh 200 MB
// body costs against curl's whole 200 MB over HTTP.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/CorePinning.h"
#include "foundation/web/StreamReader.h"
#include "foundation/web/WebClient.h"
#include "tests/support/net/TestCertificates.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Web::Client::WebClient;

constexpr size_t bigSize = 200u * 1000u * 1000u;
constexpr int smallCount = 1000;

std::string smallText() { return "{\"ok\":true,\"text\":\"" + std::string(400, 's') + "\"}"; }

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool accepting(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

int& serverCore() {
    static int core = -1;
    return core;
}

pid_t spawn(const std::string& dir, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        VxBench::runOnCore(serverCore());
        if (chdir(dir.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The servers and files, made once for the whole run and stopped at exit.
struct Setup {
    std::string folder;
    int httpPort = 0, httpsPort = 0;
    pid_t http = -1, https = -1;
    bool ready = false;

    Setup() {
        const auto& certs = VxTest::TestCertificates::get();
        if (!certs.ready) return;
        VxTest::TestCertificates::trustTestCa();
        folder = certs.folder;
        {
            std::ofstream big(folder + "/big.bin", std::ios::binary);
            std::string block(1 << 20, '\0');
            for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>(i * 131 + 7);
            for (size_t done = 0; done < bigSize; done += block.size())
                big.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bigSize - done)));
            std::ofstream small(folder + "/small.json");
            small << smallText();
            std::ofstream smallReply(folder + "/small.http");
            smallReply << "HTTP/1.0 200 OK\r\nContent-Length: " << smallText().size() << "\r\n\r\n" << smallText();
        }
        {
            // The HTTPS server sends files as they are: the big reply is a head and the data.
            std::ofstream reply(folder + "/big.http", std::ios::binary);
            reply << "HTTP/1.0 200 OK\r\nContent-Length: " << bigSize << "\r\n\r\n";
            std::ifstream data(folder + "/big.bin", std::ios::binary);
            reply << data.rdbuf();
        }
        httpPort = freePort();
        http = spawn(folder, {"python3", "-m", "http.server", std::to_string(httpPort), "--bind", "127.0.0.1"});
        httpsPort = freePort();
        https = spawn(folder, {"openssl", "s_server", "-quiet", "-HTTP", "-accept", "127.0.0.1:" + std::to_string(httpsPort),
                               "-cert", certs.good.certFile, "-key", certs.good.keyFile});
        for (int i = 0; i < 1000 && !(accepting(httpPort) && accepting(httpsPort)); i++) usleep(10000);
        ready = accepting(httpPort) && accepting(httpsPort);
        std::ofstream config(folder + "/small.curlrc");
        for (int i = 0; i < smallCount; i++)
            config << "url = \"" << httpsUrl("/small.http") << "\"\noutput = \"/dev/null\"\n";
    }
    ~Setup() {
        for (pid_t pid : {http, https})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    std::string httpUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(httpPort) + path; }
    std::string httpsUrl(const std::string& path) const { return "https://localhost:" + std::to_string(httpsPort) + path; }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::map<std::string, double>& secondsPerIteration() {
    static std::map<std::string, double> m;
    return m;
}

void fetchOurs(benchmark::State& state, const std::string& url, size_t expected, int count) {
    if (!setup().ready) return state.SkipWithError("the local servers did not start");
    auto client = Vx::make<WebClient>();
    client->timeoutSeconds = 60;
    Ref<String> u = String::fromUtf8(url);
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            auto r = client->getBytes(u);
            if (r->getStatusCode() != 200 || r->getBodyAsBytes()->length() != expected)
                return state.SkipWithError("wrong reply");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(expected) * count);
}

void fetchCurl(benchmark::State& state, const std::string& arguments, size_t bytes, int count) {
    if (!setup().ready) return state.SkipWithError("the local servers did not start");
    std::string command = "curl -sf --cacert '" + VxTest::TestCertificates::get().caFile + "' " + arguments;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes) * count);
}

// libcurl keeping the body in memory, as the client does: the write callback appends each piece
// to a buffer that grows as it fills.
size_t appendToBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::vector<char>*>(body)->insert(static_cast<std::vector<char>*>(body)->end(), data, data + size * count);
    return size * count;
}

void fetchLibcurlIntoMemory(benchmark::State& state, const std::string& url, size_t expected) {
    if (!setup().ready) return state.SkipWithError("the local servers did not start");
    CURL* curl = curl_easy_init();
    if (!curl) return state.SkipWithError("libcurl did not start");
    for (auto _ : state) {
        std::vector<char> body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, VxTest::TestCertificates::get().caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200 || body.size() != expected) {
            curl_easy_cleanup(curl);
            return state.SkipWithError("libcurl failed");
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(expected));
}

void HttpBigOurs(benchmark::State& state) { fetchOurs(state, setup().httpUrl("/big.bin"), bigSize, 1); }
void HttpBigCurl(benchmark::State& state) {
    fetchCurl(state, "-o /dev/null '" + setup().httpUrl("/big.bin") + "'", bigSize, 1);
}
void HttpsBigOurs(benchmark::State& state) { fetchOurs(state, setup().httpsUrl("/big.http"), bigSize, 1); }
void HttpsBigCurl(benchmark::State& state) {
    fetchCurl(state, "-o /dev/null '" + setup().httpsUrl("/big.http") + "'", bigSize, 1);
}
void HttpBigLibcurlMemory(benchmark::State& state) { fetchLibcurlIntoMemory(state, setup().httpUrl("/big.bin"), bigSize); }
void HttpsBigLibcurlMemory(benchmark::State& state) {
    fetchLibcurlIntoMemory(state, setup().httpsUrl("/big.http"), bigSize);
}
// What our 200 MB download does that curl, writing to /dev/null, never does: a fresh body of
// 200 MB, allocated as the client allocates it, written once (a byte a page). That much is
// spent above curl's whole run before a byte is copied, and on a virtual machine that gives
// freed memory back to its host (free page reporting), fresh memory comes from the host again,
// page by page. It runs last, so that it warms no memory for the clients.
void FreshBody(benchmark::State& state) {
    for (auto _ : state) {
        auto body = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(bigSize), Vx::Lang::Array<uint8_t>::Unset{});
        Vx::Web::Client::StreamReader::preferLargePages(body->data(), bigSize);
        for (size_t i = 0; i < bigSize; i += 4096) body->data()[i] = 1;
        benchmark::DoNotOptimize(body->data());
    }
}

void HttpsSmallOurs(benchmark::State& state) { fetchOurs(state, setup().httpsUrl("/small.http"), smallText().size(), smallCount); }
void HttpsSmallCurl(benchmark::State& state) { fetchCurl(state, "-K '" + setup().folder + "/small.curlrc'", smallText().size(), smallCount); }

// Keeps each benchmark's real time per iteration for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colour codes, so that the ratio lines after the table start at their line's start.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            // A row of several passes is kept by its median pass, under the row's own name.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    secondsPerIteration()[run.run_name.str()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            } else if (run.repetitions <= 1) {
                secondsPerIteration()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

#define VX_WEB_BENCHMARK(NAME) BENCHMARK(NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
// The 200 MB rows: five passes of one download each, kept by the median pass.
#define VX_WEB_BIG_BENCHMARK(NAME) \
    BENCHMARK(NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(false)
VX_WEB_BIG_BENCHMARK(HttpBigOurs);
VX_WEB_BIG_BENCHMARK(HttpBigLibcurlMemory);
VX_WEB_BIG_BENCHMARK(HttpBigCurl);
VX_WEB_BIG_BENCHMARK(HttpsBigOurs);
VX_WEB_BIG_BENCHMARK(HttpsBigLibcurlMemory);
VX_WEB_BIG_BENCHMARK(HttpsBigCurl);
VX_WEB_BENCHMARK(HttpsSmallOurs);
VX_WEB_BENCHMARK(HttpsSmallCurl);
VX_WEB_BENCHMARK(FreshBody);

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int core = VxBench::pinToOneCore();
    serverCore() = VxBench::serverCore(core);
    std::printf("[web] clients on core %d, servers on core %d\n", core, serverCore());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = secondsPerIteration();
    auto ratio = [&](const char* what, const std::string& ours, const std::string& curl, double per) {
        if (!t.count(ours) || !t.count(curl)) return;
        std::printf("[web] %s: ours %.2f ms, curl %.2f ms, ratio %.2f\n", what, t[ours] * 1000 / per,
                    t[curl] * 1000 / per, t[ours] / t[curl]);
    };
    const std::string big = "/iterations:1/repeats:5/real_time";
    ratio("200 MB over HTTP", "HttpBigOurs" + big, "HttpBigCurl" + big, 1);
    ratio("200 MB over HTTPS", "HttpsBigOurs" + big, "HttpsBigCurl" + big, 1);
    ratio("small HTTPS request, per request", "HttpsSmallOurs/iterations:3/real_time",
          "HttpsSmallCurl/iterations:3/real_time", smallCount);
    auto inMemory = [&](const char* what, const std::string& ours, const std::string& anchor) {
        if (!t.count(ours) || !t.count(anchor)) return;
        std::printf("[web] %s, body in memory: ours %.2f ms, anchor %.2f ms, ratio %.2f\n", what, t[ours] * 1000,
                    t[anchor] * 1000, t[ours] / t[anchor]);
    };
    inMemory("200 MB over HTTP", "HttpBigOurs" + big, "HttpBigLibcurlMemory" + big);
    inMemory("200 MB over HTTPS", "HttpsBigOurs" + big, "HttpsBigLibcurlMemory" + big);
    const std::string fresh = "FreshBody/iterations:3/real_time", curlHttp = "HttpBigCurl" + big;
    if (t.count(fresh) && t.count(curlHttp))
        std::printf("[web] touching a fresh 200 MB body: %.2f ms, %.2f of curl's 200 MB over HTTP\n",
                    t[fresh] * 1000, t[fresh] / t[curlHttp]);
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
