-- Turns a manual in docs/ into its man page: the page starts at the manual's NAME heading (what
-- comes before it introduces the manual and links the others), and a link keeps its text alone,
-- since a man page cannot follow one to another manual's file.
function Pandoc(doc)
  local blocks = {}
  local started = false
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" and pandoc.utils.stringify(block) == "NAME" then
      started = true
    end
    if started then
      table.insert(blocks, block)
    end
  end
  doc.blocks = blocks
  return doc:walk({
    Link = function(link) return link.content end,
    Image = function() return {} end,
  })
end
