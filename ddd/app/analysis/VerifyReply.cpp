#include "ddd/app/analysis/VerifyReply.h"

#include "ddd/tacho/VerifyDownload.h"

namespace ddd::app {

std::string appendVerifyJson(std::string reply, const std::string& path) {
    if (reply.size() <= 1 || reply.back() != '}') return reply;
    if (reply.find("\"ok\":true") == std::string::npos) return reply;
    // The file system would read a path with a NUL byte only up to it, i.e. another file.
    if (path.find('\0') != std::string::npos) return reply;
    std::string verdict;
    try {
        verdict = sign::verifyFileJson(path);
    } catch (...) {
        return reply;
    }
    if (verdict.empty() || verdict.front() != '{') return reply;
    reply.pop_back();
    reply += ",\"verify\":";
    reply += verdict;
    reply += '}';
    return reply;
}

}  // namespace ddd::app
