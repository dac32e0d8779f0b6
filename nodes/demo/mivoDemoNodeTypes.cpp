#include "nodes/demo/mivoDemoNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/demo/mivoClipImageNode.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoHintNode.h"
#include "nodes/demo/mivoRumbleNode.h"

void registerDemoNodeTypes(mivoNodeTypeList& types)
{
    types.add<mivoControllerNode>("mivoController");
    types.add<mivoRumbleNode>("mivoRumble");
    types.add<mivoExpressionNode>("mivoExpression");
    types.add<mivoClipImageNode>("mivoClipImage");
    types.add<mivoHintNode>("mivoHint");
    types.addUnbuilt("mivoTimeLineDisplay", kMivoEngineTypeIdBase + 70);
    types.addUnbuilt("mivoDisplayCredit", kMivoEngineTypeIdBase + 73);
    types.addUnbuilt("mivoMenu", kMivoEngineTypeIdBase + 74);
    types.addUnbuilt("mivoCreditNotifier", kMivoEngineTypeIdBase + 72);
    types.addUnbuilt("mivoMusicStream", kMivoEngineTypeIdBase + 53);
    types.addUnbuilt("mivoSceneEvent", kMivoEngineTypeIdBase + 68);
    types.addUnbuilt("mivoTimeLineControl", kMivoTimeLineControlTypeId);
}

void resetDemoSceneNodes(mivoNodeContainer* scene)
{
    mivoExpressionNode::resetAccumulators(scene);
}
