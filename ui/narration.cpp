#include "ui/narration.h"

#include "engine/content.h"  // the field codecs for Describe

namespace crossroads {

void Narration::Describe(engine::Schema<Narration>& schema) {
  schema.Field("text", &Narration::text).Field("events", &Narration::events)
      .Field("titles", &Narration::titles)
      .Field("outcomes", &Narration::outcomes);
}

}  // namespace crossroads
