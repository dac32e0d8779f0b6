/*
 * Adds the twelve demo node classes to a node type list, pairing each class with its type name.
 * The class headers are included here, while the header only forward-declares the list, so callers
 * do not depend on the node classes.
 */
#include "nodes/demo/mivoDemoNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/demo/mivoClipImageNode.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoCreditNotifierNode.h"
#include "nodes/demo/mivoDisplayCreditNode.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoHintNode.h"
#include "nodes/demo/mivoMenuNode.h"
#include "nodes/demo/mivoMusicStreamNode.h"
#include "nodes/demo/mivoRumbleNode.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineControlNode.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"

// The order of the calls is the registration order, so inserting a type in the middle shifts those
// after it.
void registerDemoNodeTypes(mivoNodeTypeList& types)
{
    types.add<mivoControllerNode>("mivoController");
    types.add<mivoRumbleNode>("mivoRumble");
    types.add<mivoExpressionNode>("mivoExpression");
    types.add<mivoClipImageNode>("mivoClipImage");
    types.add<mivoHintNode>("mivoHint");
    types.add<mivoTimeLineDisplayNode>("mivoTimeLineDisplay");
    types.add<mivoDisplayCreditNode>("mivoDisplayCredit");
    types.add<mivoMenuNode>("mivoMenu");
    types.add<mivoCreditNotifierNode>("mivoCreditNotifier");
    types.add<mivoMusicStreamNode>("mivoMusicStream");
    types.add<mivoSceneEventNode>("mivoSceneEvent");
    types.add<mivoTimeLineControlNode>("mivoTimeLineControl");
}
