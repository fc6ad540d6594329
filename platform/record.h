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
#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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
    out = std::string(raw);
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
    return v;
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
      err = std::string("element <") + node.name() + "> holds \"" + node.text().get() + "\", not a valid value";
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
    if constexpr (IsOptional<T>::value) {
      if (!v) return;
      (*j)[name] = toJsonValue(*v);
    } else {
      (*j)[name] = toJsonValue(v);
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
    v = j.get<T>();
    return true;
  } else {
    if (!j.is_number()) {
      err = "expected a number";
      return false;
    }
    v = j.get<T>();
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
  unsigned flags = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_wconv_attribute;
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
