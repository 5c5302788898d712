#pragma once
// A small JSON writer: enough for the batch solver's one object.
#include <string>
#include <vector>

namespace merivo::json {

std::string Quote(const std::string& s);
// 17 significant digits; a value that is not finite is written as null.
std::string Number(double v);

class Writer {
public:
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
    const std::string& Text() const { return out_; }

private:
    void Sep();
    std::string out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace merivo::json
