#pragma once
// Plain records mapped to XML and JSON by field name. A record lists its fields once:
//
//   struct PurchasedPackList {
//     static constexpr const char* kXmlName = "PurchasedPackList";  // item element name
//     std::optional<std::string> packName;  // none: left out of the document
//     bool IsPurchased = false;
//     template <class V> void visit(V& v) { v("packName", packName); v("IsPurchased", IsPurchased); }
//   };
//
// XML: one element per field in declaration order; lists are a wrapper element named by
// the field holding items named by the item type ("boolean", "int", "string", "float" or
// the record's kXmlName). Reading is tolerant: any element order, unknown elements
// skipped, missing elements keep the record's defaults. Documents with a DOCTYPE are
// refused, and no entity other than the predefined ones is expanded.
//
// Every string reads back exactly as written, and the document stays well-formed XML 1.0
// whatever the strings hold: text is written as it is, except what XML 1.0 cannot carry
// or would change on reading (control characters, a carriage return, bytes that are not
// UTF-8, U+FFFE and U+FFFF), which is written "_xHHHH_" (a byte b that is not UTF-8 as
// "_xDCbb_"); a "_" that would start such a form is itself written "_x005F_".
// Whitespace-only text is kept.
//
// JSON: numbers outside the range of the field's type are refused, as in XML. A number
// that is not finite has no JSON form: toJson throws std::domain_error for it rather
// than write a null that would not read back.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace plat::record {

namespace detail {
struct NullVisitor {
  template <class F>
  void operator()(const char*, F&) {}
};
template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(std::declval<T&>().visit(std::declval<NullVisitor&>()))>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V>
struct IsStringMap<std::map<std::string, V>> : std::true_type {};

template <class T>
const char* itemName() {
  if constexpr (std::is_same_v<T, bool>)
    return "boolean";
  else if constexpr (std::is_same_v<T, int>)
    return "int";
  else if constexpr (std::is_same_v<T, float>)
    return "float";
  else if constexpr (std::is_same_v<T, double>)
    return "double";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else
    return T::kXmlName;
}

inline std::string formatFloat(double v) {
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (std::isnan(v)) return "NaN";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
inline std::string formatFloat(float v) {
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (std::isnan(v)) return "NaN";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// XML 1.0's Char production: what may appear in a document at all.
constexpr bool isXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed UTF-8 sequence at s[i] (its code point in *cp), or 0 when the
// byte there does not start one (stray continuation, overlong form, surrogate, past U+10FFFF).
inline std::size_t utf8Sequence(std::string_view s, std::size_t i, std::uint32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  std::size_t n;
  std::uint32_t c, min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

constexpr int hexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The value of an escape "_xHHHH_" at s[i], or -1 when there is none there.
inline long escapeAt(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  long v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

inline void appendEscape(std::string& out, std::uint32_t v) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
  out += '_';
}

inline void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A string as XML element text (see the top of this file); pugixml then escapes & < >.
inline std::string encodeXmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t c = 0;
    std::size_t n = utf8Sequence(s, i, &c);
    if (n == 0) {
      appendEscape(out, 0xDC00 | static_cast<unsigned char>(s[i]));  // a byte that is not UTF-8
      ++i;
      continue;
    }
    if (c == '\r' || !isXmlChar(c) || (c == '_' && escapeAt(s, i) >= 0))
      appendEscape(out, c);
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// The inverse of encodeXmlText. Text without escapes (files written by hand or by an
// earlier build) comes back as it is.
inline std::string decodeXmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    long v = s[i] == '_' ? escapeAt(s, i) : -1;
    if (v >= 0xDC80 && v <= 0xDCFF) {
      out += static_cast<char>(v & 0xFF);
    } else if (v >= 0 && (v < 0xD800 || v > 0xDFFF)) {
      appendUtf8(out, static_cast<std::uint32_t>(v));
    } else {
      out += s[i++];
      continue;
    }
    i += 7;
  }
  return out;
}

inline std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Parses a scalar from element text; false when it is not of the type.
template <class T>
bool parseScalar(std::string_view raw, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = decodeXmlText(raw);
    return true;
  } else {
    std::string s = trim(raw);
    if constexpr (std::is_same_v<T, bool>) {
      if (s == "true" || s == "1") {
        out = true;
        return true;
      }
      if (s == "false" || s == "0") {
        out = false;
        return true;
      }
      return false;
    } else if constexpr (std::is_integral_v<T>) {
      T v{};
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return false;
      out = v;
      return true;
    } else {
      if (s == "INF") {
        out = std::numeric_limits<T>::infinity();
        return true;
      }
      if (s == "-INF") {
        out = -std::numeric_limits<T>::infinity();
        return true;
      }
      if (s == "NaN") {
        out = std::numeric_limits<T>::quiet_NaN();
        return true;
      }
      T v{};
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return false;
      out = v;
      return true;
    }
  }
}

template <class T>
std::string scalarText(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return encodeXmlText(v);
  else if constexpr (std::is_same_v<T, bool>)
    return v ? "true" : "false";
  else if constexpr (std::is_integral_v<T>)
    return std::to_string(v);
  else
    return formatFloat(v);
}

// ---- XML writing
struct XmlWriter;
template <class T>
void writeXmlValue(pugi::xml_node parent, const char* name, const T& v);

struct XmlWriter {
  pugi::xml_node node;
  template <class T>
  void operator()(const char* name, const T& v) {
    writeXmlValue(node, name, v);
  }
};

template <class T>
void writeXmlValue(pugi::xml_node parent, const char* name, const T& v) {
  if constexpr (IsOptional<T>::value) {
    if (v) writeXmlValue(parent, name, *v);
  } else if constexpr (IsRecord<T>::value) {
    XmlWriter w{parent.append_child(name)};
    const_cast<T&>(v).visit(w);
  } else if constexpr (IsVector<T>::value) {
    auto wrap = parent.append_child(name);
    for (const auto& item : v) {
      using Item = std::decay_t<decltype(item)>;
      writeXmlValue(wrap, itemName<Item>(), static_cast<const Item&>(item));
    }
  } else if constexpr (IsStringMap<T>::value) {
    auto wrap = parent.append_child(name);
    for (const auto& [k, val] : v) writeXmlValue(wrap, k.c_str(), val);
  } else {
    parent.append_child(name).text().set(scalarText(v).c_str());
  }
}

// ---- XML reading
template <class T>
bool readXmlValue(pugi::xml_node node, T& v, std::string& err);

struct XmlReader {
  pugi::xml_node node;
  std::string* err;
  bool ok = true;
  template <class T>
  void operator()(const char* name, T& v) {
    if (!ok) return;
    pugi::xml_node child = node.child(name);
    if (!child) return;  // missing: keep the default
    if (!readXmlValue(child, v, *err)) ok = false;
  }
};

template <class T>
bool readXmlValue(pugi::xml_node node, T& v, std::string& err) {
  if constexpr (IsOptional<T>::value) {
    typename T::value_type inner{};
    if (!readXmlValue(node, inner, err)) return false;
    v = std::move(inner);
    return true;
  } else if constexpr (IsRecord<T>::value) {
    XmlReader r{node, &err};
    v.visit(r);
    return r.ok;
  } else if constexpr (IsVector<T>::value) {
    using Item = typename T::value_type;
    T items;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || std::string_view(c.name()) != itemName<Item>()) continue;
      Item item{};
      if constexpr (std::is_same_v<Item, bool>) {
        bool b = false;
        if (!readXmlValue(c, b, err)) return false;
        item = b;
      } else {
        if (!readXmlValue(c, item, err)) return false;
      }
      items.push_back(std::move(item));
    }
    v = std::move(items);
    return true;
  } else if constexpr (IsStringMap<T>::value) {
    T out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      typename T::mapped_type val{};
      if (!readXmlValue(c, val, err)) return false;
      out[c.name()] = val;
    }
    v = std::move(out);
    return true;
  } else {
    if (!parseScalar(node.text().get(), v)) {
      err = "element " + excerpt(node.name()) + " holds " + excerpt(node.text().get()) + ", not a valid value";
      return false;
    }
    return true;
  }
}

// ---- JSON
template <class T>
nlohmann::json toJsonValue(const T& v);

struct JsonWriter {
  nlohmann::json* j;
  template <class T>
  void operator()(const char* name, const T& v) {
    try {
      if constexpr (IsOptional<T>::value) {
        if (!v) return;
        (*j)[name] = toJsonValue(*v);
      } else {
        (*j)[name] = toJsonValue(v);
      }
    } catch (const std::domain_error& e) {
      throw std::domain_error(std::string("field \"") + name + "\": " + e.what());
    }
  }
};

template <class T>
nlohmann::json toJsonValue(const T& v) {
  if constexpr (IsRecord<T>::value) {
    nlohmann::json j = nlohmann::json::object();
    JsonWriter w{&j};
    const_cast<T&>(v).visit(w);
    return j;
  } else if constexpr (IsVector<T>::value) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& item : v) {
      using Item = std::decay_t<decltype(item)>;
      a.push_back(toJsonValue(static_cast<const Item&>(item)));
    }
    return a;
  } else if constexpr (IsStringMap<T>::value) {
    nlohmann::json o = nlohmann::json::object();
    for (const auto& [k, val] : v) o[k] = toJsonValue(val);
    return o;
  } else if constexpr (IsOptional<T>::value) {
    return v ? toJsonValue(*v) : nlohmann::json();
  } else {
    if constexpr (std::is_floating_point_v<T>) {
      // JSON has no infinity or NaN; the library would write null, which reads back as
      // nothing or as an error.
      if (!std::isfinite(v)) throw std::domain_error(formatFloat(v) + " has no JSON form");
    }
    return nlohmann::json(v);
  }
}

template <class T>
bool fromJsonValue(const nlohmann::json& j, T& v, std::string& err);

struct JsonReader {
  const nlohmann::json* j;
  std::string* err;
  bool ok = true;
  template <class T>
  void operator()(const char* name, T& v) {
    if (!ok) return;
    auto it = j->find(name);
    if (it == j->end() || it->is_null()) return;
    if (!fromJsonValue(*it, v, *err)) {
      *err = std::string("field \"") + name + "\": " + *err;
      ok = false;
    }
  }
};

template <class T>
bool fromJsonValue(const nlohmann::json& j, T& v, std::string& err) {
  if constexpr (IsOptional<T>::value) {
    typename T::value_type inner{};
    if (!fromJsonValue(j, inner, err)) return false;
    v = std::move(inner);
    return true;
  } else if constexpr (IsRecord<T>::value) {
    if (!j.is_object()) {
      err = "expected an object";
      return false;
    }
    JsonReader r{&j, &err};
    v.visit(r);
    return r.ok;
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) {
      err = "expected an array";
      return false;
    }
    T out;
    for (const auto& e : j) {
      typename T::value_type item{};
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        bool b = false;
        if (!fromJsonValue(e, b, err)) return false;
        item = b;
      } else {
        if (!fromJsonValue(e, item, err)) return false;
      }
      out.push_back(std::move(item));
    }
    v = std::move(out);
    return true;
  } else if constexpr (IsStringMap<T>::value) {
    if (!j.is_object()) {
      err = "expected an object";
      return false;
    }
    T out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type val{};
      if (!fromJsonValue(it.value(), val, err)) return false;
      out[it.key()] = val;
    }
    v = std::move(out);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) {
      err = "expected a string";
      return false;
    }
    v = j.get<std::string>();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) {
      err = "expected true or false";
      return false;
    }
    v = j.get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (!j.is_number_integer()) {
      err = "expected an integer";
      return false;
    }
    const bool fits = j.is_number_unsigned() ? std::in_range<T>(j.get<std::uint64_t>())
                                             : std::in_range<T>(j.get<std::int64_t>());
    if (!fits) {
      err = j.dump() + " is out of range (" + std::to_string(std::numeric_limits<T>::min()) + " to " +
            std::to_string(std::numeric_limits<T>::max()) + ")";
      return false;
    }
    v = j.get<T>();
    return true;
  } else {
    if (!j.is_number()) {
      err = "expected a number";
      return false;
    }
    const double d = j.get<double>();
    // As the XML reader: a value the type cannot hold (too large, or so small it would
    // become 0) is refused, not turned into infinity or zero.
    const double mag = std::fabs(d);
    if (!std::isfinite(d) || mag > static_cast<double>(std::numeric_limits<T>::max()) ||
        (mag != 0 && static_cast<T>(mag) == 0)) {
      err = j.dump() + " is out of range for a " + (std::is_same_v<T, float> ? "float" : "double");
      return false;
    }
    v = static_cast<T>(d);
    return true;
  }
}

}  // namespace detail

// The whole document, as the game writes it: declaration, schema namespaces on the
// root, two-space indentation.
template <class T>
std::string toXml(const T& rec, const char* rootName) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  auto root = doc.append_child(rootName);
  root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  detail::XmlWriter w{root};
  const_cast<T&>(rec).visit(w);
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

// Reads into rec (which keeps its defaults for missing elements). On failure returns
// false with a reason in *error and leaves rec partly filled: read into a copy.
template <class T>
bool fromXml(std::string_view text, const char* rootName, T& rec, std::string* error = nullptr) {
  std::string err;
  pugi::xml_document doc;
  // Whitespace-only text is a value like any other (a name of spaces stays spaces).
  unsigned flags = (pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single) & ~pugi::parse_wconv_attribute;
  auto res = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  if (!res) {
    err = std::string("not well-formed XML: ") + res.description() + " at offset " + std::to_string(res.offset);
  } else {
    for (auto n = doc.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_doctype) err = "document type declarations are not accepted";
    if (err.empty()) {
      auto root = doc.document_element();
      if (!root || std::string_view(root.name()) != rootName)
        err = std::string("root element is not <") + rootName + ">";
      else if (!detail::readXmlValue(root, rec, err) && err.empty())
        err = "unreadable value";
    }
  }
  if (!err.empty()) {
    if (error) *error = err;
    return false;
  }
  return true;
}

template <class T>
nlohmann::json toJson(const T& rec) {
  return detail::toJsonValue(rec);
}

template <class T>
bool fromJson(const nlohmann::json& j, T& rec, std::string* error = nullptr) {
  std::string err;
  if (!detail::fromJsonValue(j, rec, err)) {
    if (error) *error = err;
    return false;
  }
  return true;
}

template <class T>
bool fromJsonText(std::string_view text, T& rec, std::string* error = nullptr) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not valid JSON";
    return false;
  }
  return fromJson(j, rec, error);
}

}  // namespace plat::record
