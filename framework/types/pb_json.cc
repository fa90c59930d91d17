// The framework's JSON text of a record, through the message JSON writer.
#include "framework/types/pb_json.h"

#include "framework/types/msgjson/msgjson.h"

namespace types {

common::Result<std::string> PBToJSON(const Message* m) {
  msgjson::Marshaler writer;
  writer.EmitDefaults = true;
  return writer.MarshalToString(m);
}

}  // namespace types
