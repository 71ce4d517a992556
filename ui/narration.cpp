#include "ui/narration.h"

#include "engine/content.h"  // the field codecs for Describe

namespace crossroads {

void Narration::Describe(engine::Schema<Narration>& schema) {
  schema.Field("text", &Narration::text).Field("events", &Narration::events);
}

}  // namespace crossroads
