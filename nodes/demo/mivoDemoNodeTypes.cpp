#include "nodes/demo/mivoDemoNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/demo/mivoMusicStreamNode.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineControlNode.h"

void registerDemoNodeTypes(mivoNodeTypeList& types)
{
    types.addUnbuilt("mivoController", kMivoEngineTypeIdBase + 0);
    types.addUnbuilt("mivoRumble", kMivoEngineTypeIdBase + 71);
    types.addUnbuilt("mivoExpression", kMivoEngineTypeIdBase + 1);
    types.addUnbuilt("mivoClipImage", kMivoEngineTypeIdBase + 30);
    types.addUnbuilt("mivoHint", kMivoEngineTypeIdBase + 69);
    types.addUnbuilt("mivoTimeLineDisplay", kMivoEngineTypeIdBase + 70);
    types.addUnbuilt("mivoDisplayCredit", kMivoEngineTypeIdBase + 73);
    types.addUnbuilt("mivoMenu", kMivoEngineTypeIdBase + 74);
    types.addUnbuilt("mivoCreditNotifier", kMivoEngineTypeIdBase + 72);
    types.add<mivoMusicStreamNode>("mivoMusicStream");
    types.add<mivoSceneEventNode>("mivoSceneEvent");
    types.add<mivoTimeLineControlNode>("mivoTimeLineControl");
}
