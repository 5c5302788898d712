#pragma once
// A small JSON writer: enough for the batch solver's one object, written
// straight into the output buffer.
#include <string>
#include <string_view>
#include <vector>

#include "tools/solve/out_buffer.h"

namespace merivo::json {

std::string Quote(const std::string& s);
// 17 significant digits; a value that is not finite is written as null.
std::string Number(double v);

class Writer {
public:
    explicit Writer(OutBuffer& out) : out_(out) {}
    Writer& BeginObject();
    Writer& EndObject();
    Writer& BeginArray();
    Writer& EndArray();
    Writer& Key(const std::string& k);
    Writer& Str(const std::string& s);
    Writer& Num(double v);
    Writer& Int(long long v);
    Writer& Bool(bool b);
    Writer& Null();
    Writer& NumArray(const std::vector<double>& v);

private:
    void Sep();
    void Quoted(std::string_view s);
    OutBuffer& out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace merivo::json
