// protoc plugin that writes, per schema file, the record classes of namespace `types`, their
// constant field tables and the file's gzip-compressed FileDescriptorProto.
//
// Output per schema file F.proto: F.rec.h and F.rec.cc. Only what the schemas of this system use is
// accepted (proto3; bool, int32, int64, uint32, uint64, string, bytes and message fields; one kind
// of map, string to bool); anything else is refused with an error naming the field.
#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/compiler/plugin.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;
using pb::Descriptor;
using pb::FieldDescriptor;
using pb::FileDescriptor;

// The member name of a schema name: first letter upper-cased, "_" before a lower-case letter
// dropped and the letter upper-cased, a lower-case letter after a digit upper-cased.
std::string MemberName(const std::string& schema) {
  std::string out;
  for (size_t i = 0; i < schema.size(); ++i) {
    char c = schema[i];
    bool lower = c >= 'a' && c <= 'z';
    if (c == '_' && i + 1 < schema.size() && schema[i + 1] >= 'a' && schema[i + 1] <= 'z') {
      out += static_cast<char>(schema[i + 1] - 'a' + 'A');
      ++i;
      continue;
    }
    bool after_digit = i > 0 && schema[i - 1] >= '0' && schema[i - 1] <= '9';
    if (lower && (i == 0 || after_digit)) c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

std::string BaseName(const std::string& file_name) {
  std::string base = file_name;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.size() > 6 && base.compare(base.size() - 6, 6, ".proto") == 0) {
    base.resize(base.size() - 6);
  }
  return base;
}

bool IsMap(const FieldDescriptor* f) { return f->is_map(); }

const char* KindName(const FieldDescriptor* f) {
  switch (f->type()) {
    case FieldDescriptor::TYPE_BOOL:
      return "kBool";
    case FieldDescriptor::TYPE_INT32:
      return "kInt32";
    case FieldDescriptor::TYPE_INT64:
      return "kInt64";
    case FieldDescriptor::TYPE_UINT32:
      return "kUint32";
    case FieldDescriptor::TYPE_UINT64:
      return "kUint64";
    case FieldDescriptor::TYPE_STRING:
      return "kString";
    case FieldDescriptor::TYPE_BYTES:
      return "kBytes";
    case FieldDescriptor::TYPE_MESSAGE:
      return "kMessage";
    default:
      return nullptr;
  }
}

const char* ScalarType(const FieldDescriptor* f) {
  switch (f->type()) {
    case FieldDescriptor::TYPE_BOOL:
      return "bool";
    case FieldDescriptor::TYPE_INT32:
      return "int32_t";
    case FieldDescriptor::TYPE_INT64:
      return "int64_t";
    case FieldDescriptor::TYPE_UINT32:
      return "uint32_t";
    case FieldDescriptor::TYPE_UINT64:
      return "uint64_t";
    default:
      return nullptr;
  }
}

bool IsScalar(const FieldDescriptor* f) { return ScalarType(f) != nullptr; }
bool IsText(const FieldDescriptor* f) {
  return f->type() == FieldDescriptor::TYPE_STRING || f->type() == FieldDescriptor::TYPE_BYTES;
}

// The C++ class of a message type of package types.
std::string ClassOf(const Descriptor* d) { return "::types::" + d->name(); }

int WireType(const FieldDescriptor* f) {
  if (f->is_repeated() && f->is_packed()) return 2;
  return IsScalar(f) ? 0 : 2;
}

std::string TagBytes(const FieldDescriptor* f, int* size) {
  uint64_t key = (static_cast<uint64_t>(f->number()) << 3) | static_cast<uint64_t>(WireType(f));
  std::string out;
  int n = 0;
  do {
    uint8_t b = key & 0x7f;
    key >>= 7;
    if (key) b |= 0x80;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s0x%02x", n ? ", " : "", b);
    out += buf;
    ++n;
  } while (key);
  *size = n;
  return out;
}

bool Gzip(const std::string& in, std::string* out) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out->resize(deflateBound(&zs, in.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out->data());
  zs.avail_out = static_cast<uInt>(out->size());
  int rc = deflate(&zs, Z_FINISH);
  out->resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

class RecordGenerator : public pb::compiler::CodeGenerator {
 public:
  uint64_t GetSupportedFeatures() const override { return FEATURE_PROTO3_OPTIONAL; }

  bool Generate(const FileDescriptor* file, const std::string& /*parameter*/,
                pb::compiler::GeneratorContext* context, std::string* error) const override {
    if (file->package() != "types") {
      *error = file->name() + ": package must be types";
      return false;
    }
    for (int i = 0; i < file->message_type_count(); ++i) {
      if (!Check(file->message_type(i), error)) return false;
    }
    std::string base = BaseName(file->name());
    {
      std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(base + ".rec.h"));
      pb::io::Printer p(out.get(), '$');
      WriteHeader(file, base, &p);
    }
    {
      std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(base + ".rec.cc"));
      pb::io::Printer p(out.get(), '$');
      if (!WriteSource(file, base, &p, error)) return false;
    }
    return true;
  }

 private:
  static bool Check(const Descriptor* d, std::string* error) {
    for (int i = 0; i < d->nested_type_count(); ++i) {
      if (!d->nested_type(i)->options().map_entry()) {
        *error = d->full_name() + ": nested messages are not supported";
        return false;
      }
    }
    if (d->enum_type_count() > 0 || d->extension_count() > 0) {
      *error = d->full_name() + ": enums and extensions are not supported";
      return false;
    }
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      if (IsMap(f)) {
        const Descriptor* e = f->message_type();
        if (e->field(0)->type() != FieldDescriptor::TYPE_STRING ||
            e->field(1)->type() != FieldDescriptor::TYPE_BOOL) {
          *error = f->full_name() + ": only map<string, bool> is supported";
          return false;
        }
        continue;
      }
      if (KindName(f) == nullptr) {
        *error = f->full_name() + ": field type not supported";
        return false;
      }
      if (f->has_presence() && !f->containing_oneof() && f->message_type() == nullptr) {
        *error = f->full_name() + ": optional scalars are not supported";
        return false;
      }
      if (f->real_containing_oneof() && f->type() == FieldDescriptor::TYPE_BOOL) {
        // Supported like the other scalars.
      }
      if (f->message_type() && f->message_type()->file()->package() != "types") {
        *error = f->full_name() + ": message types outside package types are not supported";
        return false;
      }
    }
    return true;
  }

  // The member type of a plain (non-alternative) field.
  static std::string MemberType(const FieldDescriptor* f) {
    if (IsMap(f)) return "::types::BoolMap";
    if (f->is_repeated()) {
      if (f->message_type()) return "::types::RepeatedPtr<" + ClassOf(f->message_type()) + ">";
      if (IsText(f)) return "::types::List<std::string>";
      return std::string("::types::List<") + ScalarType(f) + ">";
    }
    if (f->message_type()) return "::types::Ptr<" + ClassOf(f->message_type()) + ">";
    if (f->type() == FieldDescriptor::TYPE_BYTES) return "::types::Bytes";
    if (f->type() == FieldDescriptor::TYPE_STRING) return "std::string";
    return ScalarType(f);
  }

  // The value type inside a oneof wrapper.
  static std::string AltType(const FieldDescriptor* f) {
    if (f->message_type()) return "::types::Ptr<" + ClassOf(f->message_type()) + ">";
    if (IsText(f)) return "std::string";
    return ScalarType(f);
  }

  static std::string MarkerName(const Descriptor* d, const pb::OneofDescriptor* o) {
    return "is" + d->name() + "_" + MemberName(o->name());
  }
  static std::string WrapperName(const Descriptor* d, const FieldDescriptor* f) {
    return d->name() + "_" + MemberName(f->name());
  }

  static void WriteHeader(const FileDescriptor* file, const std::string& base, pb::io::Printer* p) {
    std::string guard = "FRAMEWORK_TYPES_RECORDS_" + base + "_REC_H_";
    for (char& c : guard) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    p->Print(
        "// Record classes of $file$, written by the record generator; do not edit.\n"
        "//\n"
        "// Each message M is the class types::M (see framework/types/records/message.h for the "
        "API\n"
        "// every record shares):\n"
        "//   scalar field x:      GetX(), SetX(v)\n"
        "//   string field x:      GetX(), SetX(v), MutableX()\n"
        "//   bytes field x:       GetX() (empty when unset), HasX(), SetX(v), MutableX(), "
        "ClearX()\n"
        "//   message field x:     GetX() (a shared empty record when unset), HasX(), SetX(r),\n"
        "//                        MutableX() (makes it when unset), ClearX()\n"
        "//   repeated field x:    GetX() (the list), HasX(), AddX(v) / AddX() for records,\n"
        "//                        MutableX(), ClearX()\n"
        "//   map field x:         GetX(), HasX(), PutX(key, value), MutableX(), ClearX()\n"
        "//   oneof group g:       GetG() (held wrapper or nullptr), GetGCase() (the held field\n"
        "//                        number or kGNotSet), SetG(wrapper), ClearG(); per alternative "
        "a:\n"
        "//                        GetA(), MutableA() (records) or SetA(v) (scalars); wrapper\n"
        "//                        types M_A hold the value in their public member A.\n"
        "// Thread-safety as for types::Message.\n"
        "#ifndef $guard$\n#define $guard$\n\n"
        "#include <cstdint>\n#include <memory>\n#include <string>\n\n"
        "#include \"framework/types/records/message.h\"\n",
        "file", file->name(), "guard", guard);
    for (int i = 0; i < file->dependency_count(); ++i) {
      p->Print("#include \"framework/types/records/$dep$.rec.h\"\n", "dep",
               BaseName(file->dependency(i)->name()));
    }
    p->Print("\nnamespace types {\n\n");
    p->Print(
        "// Registers the record types of $file$, then its descriptor.\n"
        "void RegisterSchemaFile_$base$();\n\n",
        "file", file->name(), "base", base);
    for (int i = 0; i < file->message_type_count(); ++i) {
      p->Print("class $name$;\n", "name", file->message_type(i)->name());
    }
    p->Print("\n");
    // Oneof markers and wrappers.
    for (int i = 0; i < file->message_type_count(); ++i) {
      const Descriptor* d = file->message_type(i);
      for (int o = 0; o < d->real_oneof_decl_count(); ++o) {
        const pb::OneofDescriptor* od = d->oneof_decl(o);
        std::string marker = MarkerName(d, od);
        p->Print(
            "class $marker$ : public ::types::OneofAlt {\n"
            " public:\n"
            "  virtual void $marker$_() const = 0;\n"
            "};\n",
            "marker", marker);
        for (int a = 0; a < od->field_count(); ++a) {
          const FieldDescriptor* f = od->field(a);
          std::string init =
              IsScalar(f) ? (f->type() == FieldDescriptor::TYPE_BOOL ? " = false" : " = 0") : "";
          p->Print(
              "class $w$ final : public $marker$ {\n"
              " public:\n"
              "  static constexpr uint32_t kNumber = $num$;\n"
              "  uint32_t AltNumber() const override { return kNumber; }\n"
              "  ::types::OneofAlt* Clone() const override { return new $w$(*this); }\n"
              "  void $marker$_() const override {}\n"
              "  $type$ $member$$init$;\n"
              "};\n",
              "w", WrapperName(d, f), "marker", marker, "num", std::to_string(f->number()), "type",
              AltType(f), "member", MemberName(f->name()), "init", init);
        }
        p->Print("\n");
      }
    }
    for (int i = 0; i < file->message_type_count(); ++i) WriteClass(file->message_type(i), p);
    p->Print("// Accessors that need the complete record types.\n");
    for (int i = 0; i < file->message_type_count(); ++i) WriteOutOfLine(file->message_type(i), p);
    p->Print("}  // namespace types\n\n#endif  // $guard$\n", "guard", guard);
  }

  static void WriteClass(const Descriptor* d, pb::io::Printer* p) {
    p->Print(
        "class $name$ final : public ::types::Message {\n"
        " public:\n"
        "  $name$() = default;\n"
        "  $name$(const $name$&) = default;\n"
        "  $name$& operator=(const $name$&) = default;\n"
        "  $name$($name$&&) = default;\n"
        "  $name$& operator=($name$&&) = default;\n"
        "  ~$name$() override = default;\n"
        "  const ::types::MessageInfo& Info() const override { return kInfo; }\n"
        "  static const ::types::MessageInfo kInfo;\n\n",
        "name", d->name());
    std::vector<std::string> members;
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      const pb::OneofDescriptor* od = f->real_containing_oneof();
      std::map<std::string, std::string> v{
          {"m", MemberName(f->name())}, {"type", MemberType(f)}, {"cls", d->name()}};
      if (od) {
        if (od->field(0) != f) continue;
        std::string g = MemberName(od->name());
        v["g"] = g;
        v["marker"] = MarkerName(d, od);
        p->Print(v, "  enum $g$Case : uint32_t {\n    k$g$NotSet = 0,\n");
        for (int a = 0; a < od->field_count(); ++a) {
          p->Print("    k$g$$a$ = $n$,\n", "g", g, "a", MemberName(od->field(a)->name()), "n",
                   std::to_string(od->field(a)->number()));
        }
        p->Print(v,
                 "  };\n"
                 "  const $marker$* Get$g$() const { return $g$_.get(); }\n"
                 "  $g$Case Get$g$Case() const { return static_cast<$g$Case>($g$_.number()); }\n"
                 "  void Set$g$(std::unique_ptr<$marker$> w) { $g$_.reset(w.release()); }\n"
                 "  void Clear$g$() { $g$_.reset(); }\n");
        for (int a = 0; a < od->field_count(); ++a) {
          const FieldDescriptor* af = od->field(a);
          std::map<std::string, std::string> av{
              {"a", MemberName(af->name())}, {"w", WrapperName(d, af)}, {"g", g}};
          if (af->message_type()) {
            av["t"] = ClassOf(af->message_type());
            p->Print(av,
                     "  const $t$& Get$a$() const;\n"
                     "  $t$* Mutable$a$();\n");
          } else {
            av["t"] = IsText(af) ? "std::string" : ScalarType(af);
            if (IsText(af)) {
              p->Print(
                  av,
                  "  const std::string& Get$a$() const {\n"
                  "    return $g$_.number() == $w$::kNumber ? static_cast<const "
                  "$w$*>($g$_.get())->$a$\n"
                  "                                        : ::types::internal::EmptyString();\n"
                  "  }\n");
            } else {
              p->Print(av,
                       "  $t$ Get$a$() const {\n"
                       "    return $g$_.number() == $w$::kNumber ? static_cast<const "
                       "$w$*>($g$_.get())->$a$ : $t${};\n"
                       "  }\n");
            }
            p->Print(av,
                     "  void Set$a$($t$ v) {\n"
                     "    auto* w = new $w$();\n"
                     "    w->$a$ = std::move(v);\n"
                     "    $g$_.reset(w);\n"
                     "  }\n");
          }
        }
        members.push_back("  ::types::OneofPtr<" + MarkerName(d, od) + "> " + g + "_;\n");
        continue;
      }
      if (IsMap(f)) {
        p->Print(v,
                 "  const ::types::BoolMap& Get$m$() const { return $m$_; }\n"
                 "  bool Has$m$() const { return $m$_.present(); }\n"
                 "  void Put$m$(std::string key, bool value) { $m$_.Put(std::move(key), value); }\n"
                 "  ::types::BoolMap* Mutable$m$() { $m$_.set_present(true); return &$m$_; }\n"
                 "  void Clear$m$() { $m$_.clear(); }\n");
        members.push_back("  ::types::BoolMap " + v["m"] + "_;\n");
        continue;
      }
      if (f->is_repeated()) {
        p->Print(v,
                 "  const $type$& Get$m$() const { return $m$_; }\n"
                 "  bool Has$m$() const { return $m$_.present(); }\n"
                 "  $type$* Mutable$m$() { $m$_.set_present(true); return &$m$_; }\n"
                 "  void Clear$m$() { $m$_.clear(); }\n");
        if (f->message_type()) {
          v["t"] = ClassOf(f->message_type());
          p->Print(v, "  $t$* Add$m$();\n");
        } else if (IsText(f)) {
          p->Print(v, "  void Add$m$(std::string v) { $m$_.push_back(std::move(v)); }\n");
        } else {
          v["t"] = ScalarType(f);
          p->Print(v, "  void Add$m$($t$ v) { $m$_.push_back(v); }\n");
        }
        members.push_back("  " + v["type"] + " " + v["m"] + "_;\n");
        continue;
      }
      if (f->message_type()) {
        v["t"] = ClassOf(f->message_type());
        p->Print(v,
                 "  const $t$& Get$m$() const;\n"
                 "  bool Has$m$() const { return static_cast<bool>($m$_); }\n"
                 "  $t$* Mutable$m$();\n"
                 "  void Set$m$(const $t$& v);\n"
                 "  void Clear$m$() { $m$_.reset(); }\n");
        members.push_back("  " + v["type"] + " " + v["m"] + "_;\n");
      } else if (f->type() == FieldDescriptor::TYPE_BYTES) {
        p->Print(v,
                 "  const std::string& Get$m$() const { return $m$_ ? *$m$_ : "
                 "::types::internal::EmptyString(); }\n"
                 "  bool Has$m$() const { return $m$_.has_value(); }\n"
                 "  void Set$m$(std::string v) { $m$_ = std::move(v); }\n"
                 "  std::string* Mutable$m$() { if (!$m$_) $m$_.emplace(); return &*$m$_; }\n"
                 "  void Clear$m$() { $m$_.reset(); }\n");
        members.push_back("  ::types::Bytes " + v["m"] + "_;\n");
      } else if (f->type() == FieldDescriptor::TYPE_STRING) {
        p->Print(v,
                 "  const std::string& Get$m$() const { return $m$_; }\n"
                 "  void Set$m$(std::string v) { $m$_ = std::move(v); }\n"
                 "  std::string* Mutable$m$() { return &$m$_; }\n");
        members.push_back("  std::string " + v["m"] + "_;\n");
      } else {
        v["t"] = ScalarType(f);
        p->Print(v,
                 "  $t$ Get$m$() const { return $m$_; }\n"
                 "  void Set$m$($t$ v) { $m$_ = v; }\n");
        std::string init = f->type() == FieldDescriptor::TYPE_BOOL ? " = false" : " = 0";
        members.push_back("  " + v["t"] + " " + v["m"] + "_" + init + ";\n");
      }
    }
    p->Print(
        "\n  // The generated sizer and encoder the record runtime calls (MessageInfo::wire_size,\n"
        "  // wire_write); not for direct use.\n"
        "  static int64_t wire_size_(const ::types::Message& msg, "
        "::types::internal::SizeCheck* check);\n"
        "  static uint8_t* wire_write_(const ::types::Message& msg, uint8_t* p);\n");
    p->Print("\n private:\n");
    p->Print(
        "  static const ::types::FieldInfo kFields_[];\n"
        "  static const uint16_t kWireOrder_[];\n"
        "  static const int16_t kByNumber_[];\n"
        "  static const ::types::OneofInfo kOneofs_[];\n");
    for (const std::string& m : members) p->Print(m.c_str());
    p->Print("};\n\n");
  }

  static void WriteOutOfLine(const Descriptor* d, pb::io::Printer* p) {
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      if (!f->message_type() || IsMap(f)) continue;
      std::map<std::string, std::string> v{
          {"c", d->name()}, {"m", MemberName(f->name())}, {"t", ClassOf(f->message_type())}};
      if (const pb::OneofDescriptor* od = f->real_containing_oneof()) {
        v["g"] = MemberName(od->name());
        v["w"] = WrapperName(d, f);
        p->Print(
            v,
            "inline const $t$& $c$::Get$m$() const {\n"
            "  if ($g$_.number() == $w$::kNumber) {\n"
            "    if (const $t$* r = static_cast<const $w$*>($g$_.get())->$m$.get()) return *r;\n"
            "  }\n"
            "  return static_cast<const $t$&>(::types::internal::DefaultRecord<$t$>());\n"
            "}\n"
            "inline $t$* $c$::Mutable$m$() {\n"
            "  if ($g$_.number() != $w$::kNumber) $g$_.reset(new $w$());\n"
            "  auto* w = static_cast<$w$*>($g$_.get());\n"
            "  if (!w->$m$) w->$m$.reset(new $t$());\n"
            "  return w->$m$.get();\n"
            "}\n");
      } else if (f->is_repeated()) {
        p->Print(v, "inline $t$* $c$::Add$m$() { return $m$_.Add(); }\n");
      } else {
        p->Print(v,
                 "inline const $t$& $c$::Get$m$() const {\n"
                 "  return $m$_ ? *$m$_ : static_cast<const "
                 "$t$&>(::types::internal::DefaultRecord<$t$>());\n"
                 "}\n"
                 "inline $t$* $c$::Mutable$m$() {\n"
                 "  if (!$m$_) $m$_.reset(new $t$());\n"
                 "  return $m$_.get();\n"
                 "}\n"
                 "inline void $c$::Set$m$(const $t$& v) { $m$_.reset(new $t$(v)); }\n");
      }
    }
  }

  static bool WriteSource(const FileDescriptor* file, const std::string& base, pb::io::Printer* p,
                          std::string* error) {
    pb::FileDescriptorProto proto;
    file->CopyTo(&proto);
    file->CopyJsonNameTo(&proto);
    std::string raw;
    std::string gz;
    if (!proto.SerializeToString(&raw) || !Gzip(raw, &gz)) {
      *error = file->name() + ": cannot compress the descriptor";
      return false;
    }
    p->Print(
        "// Field tables and registration of $file$, written by the record generator; do not "
        "edit.\n"
        "#include \"framework/types/records/$base$.rec.h\"\n\n"
        "#include <cstddef>\n\n"
        "#include \"framework/types/records/registry.h\"\n"
        "#include \"framework/types/records/wire_internal.h\"\n\n"
        "#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"\n\n"
        "namespace types {\n\n"
        "namespace {\n"
        "constexpr unsigned char kDescriptorGz[] = {",
        "file", file->name(), "base", base);
    for (size_t i = 0; i < gz.size(); ++i) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%s%u,", i % 20 == 0 ? "\n  " : "",
                    static_cast<unsigned char>(gz[i]));
      p->Print(buf);
    }
    p->Print("\n};\n");
    p->Print("}  // namespace\n\n");
    p->Print("extern const ::types::FileInfo kFile_$base$;\n\n", "base", base);
    for (int i = 0; i < file->message_type_count(); ++i) {
      WriteTables(file->message_type(i), base, i, p);
    }
    p->Print("namespace {\nconstinit const ::types::MessageInfo* const kMessages[] = {");
    for (int i = 0; i < file->message_type_count(); ++i) {
      p->Print("\n    &$c$::kInfo,", "c", file->message_type(i)->name());
    }
    if (file->message_type_count() == 0) p->Print("nullptr");
    p->Print("\n};\n}  // namespace\n\n");
    p->Print(
        "constinit const ::types::FileInfo kFile_$base$ = {\"$file$\", kDescriptorGz, "
        "sizeof kDescriptorGz, kMessages, $n$};\n\n",
        "base", base, "file", file->name(), "n", std::to_string(file->message_type_count()));
    p->Print(
        "void RegisterSchemaFile_$base$() { ::types::RegisterSchemaFile(kFile_$base$); }\n\n"
        "}  // namespace types\n",
        "base", base);
    return true;
  }

  // The statements writing a field's key, byte by byte.
  static std::string TagWrites(const FieldDescriptor* f) {
    uint64_t key = (static_cast<uint64_t>(f->number()) << 3) | static_cast<uint64_t>(WireType(f));
    std::string out;
    do {
      uint8_t b = key & 0x7f;
      key >>= 7;
      if (key) b |= 0x80;
      char buf[24];
      std::snprintf(buf, sizeof buf, "%s*p++ = 0x%02x;", out.empty() ? "" : " ", b);
      out += buf;
    } while (key);
    return out;
  }

  // Fields the generated code handles itself; the others (lists of scalars, maps, oneof
  // alternatives) go through the field tables one field at a time.
  static bool Direct(const FieldDescriptor* f) {
    if (IsMap(f) || f->real_containing_oneof()) return false;
    if (f->is_repeated()) return f->message_type() != nullptr || IsText(f);
    return true;
  }

  // The sizer: the fields in declaration order (the order the table-driven sizer meets them, so
  // the first fault reported is the same), then the unknown-field bytes; stores the cached size.
  static void WriteSizer(const Descriptor* d, pb::io::Printer* p) {
    std::string c = d->name();
    p->Print(
        "int64_t $c$::wire_size_(const ::types::Message& msg, "
        "::types::internal::SizeCheck* check) {\n"
        "  namespace wi = ::types::internal;\n"
        "  const $c$& m = static_cast<const $c$&>(msg);\n"
        "  (void)m;\n"
        "  (void)check;\n"
        "  int64_t total = 0;\n",
        "c", c);
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      int ts = 0;
      TagBytes(f, &ts);
      std::map<std::string, std::string> v{
          {"m", MemberName(f->name()) + "_"}, {"i", std::to_string(i)}, {"ts", std::to_string(ts)}};
      if (f->message_type() && !IsMap(f)) v["t"] = ClassOf(f->message_type());
      if (const pb::OneofDescriptor* od = f->real_containing_oneof()) {
        if (od->field(0) != f) continue;
        p->Print("  switch (m.$g$_.number()) {\n", "g", MemberName(od->name()));
        for (int a = 0; a < od->field_count(); ++a) {
          p->Print(
              "    case $n$:\n"
              "      total += wi::SizeFieldByTable(m, kInfo, kFields_[$i$], check);\n"
              "      break;\n",
              "n", std::to_string(od->field(a)->number()), "i",
              std::to_string(od->field(a)->index()));
        }
        p->Print("    default:\n      break;\n  }\n");
        continue;
      }
      if (!Direct(f)) {
        p->Print(v, "  total += wi::SizeFieldByTable(m, kInfo, kFields_[$i$], check);\n");
      } else if (f->is_repeated() && f->message_type()) {
        p->Print(
            v,
            "  for (size_t k = 0, n = m.$m$.items().size(); k < n; ++k) {\n"
            "    if (k + wi::kPrefetchAhead < n) {\n"
            "      wi::PrefetchRecord<sizeof($t$)>(m.$m$.items()[k + wi::kPrefetchAhead].get());\n"
            "    }\n"
            "    const ::types::Message* sub = m.$m$.items()[k].get();\n"
            "    if (!sub) {\n"
            "      wi::NullFound(kInfo, kFields_[$i$], \"nil list element\", check);\n"
            "      total += $ts$ + 1;\n"
            "      continue;\n"
            "    }\n"
            "    total += $ts$ + wi::LenSize($t$::wire_size_(*sub, check));\n"
            "  }\n");
      } else if (f->is_repeated()) {
        p->Print(v, "  for (const std::string& s : m.$m$) {\n");
        if (f->type() == FieldDescriptor::TYPE_STRING) {
          p->Print(v, "    wi::CheckUtf8(kInfo, kFields_[$i$], s, check);\n");
        }
        p->Print(v,
                 "    total += $ts$ + wi::LenSize(static_cast<int64_t>(s.size()));\n"
                 "  }\n");
      } else if (f->message_type()) {
        p->Print(v,
                 "  if (const ::types::Message* sub = m.$m$.get()) {\n"
                 "    total += $ts$ + wi::LenSize($t$::wire_size_(*sub, check));\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_STRING) {
        p->Print(v,
                 "  if (!m.$m$.empty()) {\n"
                 "    wi::CheckUtf8(kInfo, kFields_[$i$], m.$m$, check);\n"
                 "    total += $ts$ + wi::LenSize(static_cast<int64_t>(m.$m$.size()));\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_BYTES) {
        p->Print(v,
                 "  if (m.$m$ && !m.$m$->empty()) {\n"
                 "    total += $ts$ + wi::LenSize(static_cast<int64_t>(m.$m$->size()));\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_BOOL) {
        p->Print(v, "  if (m.$m$) total += $ts$ + 1;\n");
      } else {
        p->Print(v, "  if (m.$m$) total += $ts$ + wi::VarintSize(wi::VarintValue(m.$m$));\n");
      }
    }
    p->Print("  return wi::StoreSize(m, total);\n}\n");
  }

  // The encoder: the plain fields by number, the held alternatives by number, the unknown-field
  // bytes; nested length prefixes from the cached sizes of the last sizing.
  static void WriteEncoder(const Descriptor* d, const std::vector<const FieldDescriptor*>& plain,
                           const std::vector<const FieldDescriptor*>& alts, pb::io::Printer* p) {
    std::string c = d->name();
    p->Print(
        "uint8_t* $c$::wire_write_(const ::types::Message& msg, uint8_t* p) {\n"
        "  namespace wi = ::types::internal;\n"
        "  const $c$& m = static_cast<const $c$&>(msg);\n"
        "  (void)m;\n",
        "c", c);
    for (const FieldDescriptor* f : plain) {
      std::map<std::string, std::string> v{{"m", MemberName(f->name()) + "_"},
                                           {"i", std::to_string(f->index())},
                                           {"tag", TagWrites(f)}};
      if (f->message_type() && !IsMap(f)) v["t"] = ClassOf(f->message_type());
      if (!Direct(f)) {
        p->Print(v, "  p = wi::EncodeFieldByTable(m, kFields_[$i$], p);\n");
      } else if (f->is_repeated() && f->message_type()) {
        p->Print(v,
                 "  for (const ::types::MessagePtr& e : m.$m$.items()) {\n"
                 "    $tag$\n"
                 "    const ::types::Message* sub = e.get();\n"
                 "    if (!sub) {\n"
                 "      *p++ = 0;\n"
                 "      continue;\n"
                 "    }\n"
                 "    p = wi::WriteVarint(static_cast<uint32_t>(sub->cached_size()), p);\n"
                 "    p = $t$::wire_write_(*sub, p);\n"
                 "  }\n");
      } else if (f->is_repeated()) {
        p->Print(v,
                 "  for (const std::string& s : m.$m$) {\n"
                 "    $tag$\n"
                 "    p = wi::WriteLen(s, p);\n"
                 "  }\n");
      } else if (f->message_type()) {
        p->Print(v,
                 "  if (const ::types::Message* sub = m.$m$.get()) {\n"
                 "    $tag$\n"
                 "    p = wi::WriteVarint(static_cast<uint32_t>(sub->cached_size()), p);\n"
                 "    p = $t$::wire_write_(*sub, p);\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_STRING) {
        p->Print(v,
                 "  if (!m.$m$.empty()) {\n"
                 "    $tag$\n"
                 "    p = wi::WriteLen(m.$m$, p);\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_BYTES) {
        p->Print(v,
                 "  if (m.$m$ && !m.$m$->empty()) {\n"
                 "    $tag$\n"
                 "    p = wi::WriteLen(*m.$m$, p);\n"
                 "  }\n");
      } else if (f->type() == FieldDescriptor::TYPE_BOOL) {
        p->Print(v,
                 "  if (m.$m$) {\n"
                 "    $tag$\n"
                 "    *p++ = 1;\n"
                 "  }\n");
      } else {
        p->Print(v,
                 "  if (m.$m$) {\n"
                 "    $tag$\n"
                 "    p = wi::WriteVarint(wi::VarintValue(m.$m$), p);\n"
                 "  }\n");
      }
    }
    if (!alts.empty()) {
      // Each group's held number once; then the alternatives in number order across the groups.
      for (int o = 0; o < d->real_oneof_decl_count(); ++o) {
        p->Print("  const uint32_t held$o$ = m.$g$_.number();\n", "o", std::to_string(o), "g",
                 MemberName(d->oneof_decl(o)->name()));
      }
      for (const FieldDescriptor* f : alts) {
        p->Print("  if (held$o$ == $n$) p = wi::EncodeFieldByTable(m, kFields_[$i$], p);\n", "o",
                 std::to_string(f->real_containing_oneof()->index()), "n",
                 std::to_string(f->number()), "i", std::to_string(f->index()));
      }
    }
    p->Print("  return wi::WriteUnknown(m, p);\n}\n");
  }

  static void WriteTables(const Descriptor* d, const std::string& base, int index,
                          pb::io::Printer* p) {
    std::string c = d->name();
    // Fields in declaration order.
    p->Print("constinit const ::types::FieldInfo $c$::kFields_[] = {\n", "c", c);
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      const pb::OneofDescriptor* od = f->real_containing_oneof();
      std::string label = IsMap(f)           ? "kMap"
                          : od               ? "kOneof"
                          : f->is_repeated() ? "kRepeated"
                                             : "kSingular";
      std::string kind = IsMap(f) ? "kMessage" : KindName(f);
      std::string member = MemberName(f->name());
      std::string offset = od ? "offsetof(" + c + ", " + MemberName(od->name()) + "_)"
                              : "offsetof(" + c + ", " + member + "_)";
      std::string alt_offset = od ? "offsetof(" + WrapperName(d, f) + ", " + member + ")" : "0";
      std::string mt = (f->message_type() && !IsMap(f))
                           ? "&" + ClassOf(f->message_type()) + "::kInfo"
                           : "nullptr";
      std::string new_alt =
          od ? "&::types::internal::MakeAlt<" + WrapperName(d, f) + ">" : "nullptr";
      int tag_size = 0;
      std::string tag = TagBytes(f, &tag_size);
      p->Print(
          "    {\"$name$\", \"$json$\", \"$member$\", $num$, ::types::FieldKind::$kind$, "
          "::types::FieldLabel::$label$, $packed$, $oneof$, $offset$, $alt$, $mt$, $newalt$, $ts$, "
          "{$tag$}},\n",
          "name", f->name(), "json", f->json_name(), "member", member, "num",
          std::to_string(f->number()), "kind", kind, "label", label, "packed",
          f->is_packed() ? "true" : "false", "oneof", od ? std::to_string(od->index()) : "-1",
          "offset", offset, "alt", alt_offset, "mt", mt, "newalt", new_alt, "ts",
          std::to_string(tag_size), "tag", tag);
    }
    if (d->field_count() == 0) p->Print("    {}\n");
    p->Print("};\n");
    // Wire order: plain fields by number, then the alternatives of each group in number order.
    std::vector<const FieldDescriptor*> plain;
    std::vector<const FieldDescriptor*> alts;
    int max_number = 0;
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      (f->real_containing_oneof() ? alts : plain).push_back(f);
      max_number = std::max(max_number, f->number());
    }
    auto by_num = [](const FieldDescriptor* a, const FieldDescriptor* b) {
      return a->number() < b->number();
    };
    std::sort(plain.begin(), plain.end(), by_num);
    std::sort(alts.begin(), alts.end(), by_num);
    p->Print("constinit const uint16_t $c$::kWireOrder_[] = {", "c", c);
    for (const auto* f : plain) p->Print("$i$, ", "i", std::to_string(f->index()));
    for (const auto* f : alts) p->Print("$i$, ", "i", std::to_string(f->index()));
    if (d->field_count() == 0) p->Print("0");
    p->Print("};\n");
    // Dense number lookup when the numbers are small; else an empty table and a binary search.
    bool dense = max_number <= 512;
    p->Print("constinit const int16_t $c$::kByNumber_[] = {", "c", c);
    if (dense) {
      std::vector<int> idx(max_number + 1, -1);
      for (int i = 0; i < d->field_count(); ++i) idx[d->field(i)->number()] = i;
      for (int i = 0; i <= max_number; ++i) p->Print("$v$, ", "v", std::to_string(idx[i]));
    } else {
      p->Print("-1");
    }
    p->Print("};\n");
    p->Print("constinit const ::types::OneofInfo $c$::kOneofs_[] = {", "c", c);
    for (int o = 0; o < d->real_oneof_decl_count(); ++o) {
      const pb::OneofDescriptor* od = d->oneof_decl(o);
      p->Print("\n    {\"$n$\", \"$m$\", offsetof($c$, $m$_), $first$, $count$},", "n", od->name(),
               "m", MemberName(od->name()), "c", c, "first", std::to_string(od->field(0)->index()),
               "count", std::to_string(od->field_count()));
    }
    if (d->real_oneof_decl_count() == 0) p->Print("{}");
    p->Print("};\n");
    WriteSizer(d, p);
    WriteEncoder(d, plain, alts, p);
    p->Print(
        "constinit const ::types::MessageInfo $c$::kInfo = {\n"
        "    \"$full$\", \"$c$\", &kFile_$base$, $index$, kFields_, $nf$, kWireOrder_,\n"
        "    $bynum$, $max$, kOneofs_, $no$, &::types::internal::MakeRecord<$c$>,\n"
        "    &::types::internal::CopyRecord<$c$>, &::types::internal::DefaultRecord<$c$>,\n"
        "    &$c$::wire_size_, &$c$::wire_write_};\n\n",
        "c", c, "full", d->full_name(), "base", base, "index", std::to_string(index), "nf",
        std::to_string(d->field_count()), "bynum", dense ? "kByNumber_" : "nullptr", "max",
        std::to_string(dense ? max_number : 0), "no", std::to_string(d->real_oneof_decl_count()));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  RecordGenerator generator;
  return pb::compiler::PluginMain(argc, argv, &generator);
}
