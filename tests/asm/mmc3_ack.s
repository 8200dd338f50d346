; A scanline-interrupt handler that takes its time and then acknowledges:
; the counter fires after line 119; the handler waits about two lines, writes
; $E000 and returns. The acknowledge withdraws the board's request, so the
; handler runs once per frame: it sets the backdrop to BOTTOM on the first
; interrupt of a frame and to WRONG on any further one (turning rendering
; off first, since a palette write while the picture is drawn lands
; nowhere; the NMI turns it on again).
; Zero page: $00 counts vertical blanks, $01 interrupts, $02 interrupts in
; the current frame.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
APUFRAME  = $4017
MMC3_SELECT  = $8000
MMC3_MIRROR  = $A000
MMC3_LATCH   = $C000
MMC3_RELOAD  = $C001
MMC3_DISABLE = $E000
MMC3_ENABLE  = $E001

TOP       = $21   ; light blue
BOTTOM    = $16   ; red
WRONG     = $2A   ; green: a second interrupt in one frame
SPLIT     = 120

frames = $00
irqs   = $01
this_frame = $02

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $40, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta APUFRAME
  sta MMC3_DISABLE
  lda #0
  sta MMC3_SELECT
  sta MMC3_MIRROR
  sta PPUCTRL
  sta PPUMASK
  sta frames
  sta irqs
  sta this_frame
wait:
  bit PPUSTATUS
  bpl wait
  lda #TOP
  jsr set_backdrop
  lda #SPLIT
  sta MMC3_LATCH
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$80
  sta PPUCTRL
  lda #$0A
  sta PPUMASK
  cli
idle:
  jmp idle

set_backdrop:
  ldx #$3F
  stx PPUADDR
  ldx #$00
  stx PPUADDR
  sta PPUDATA
  rts

nmi:
  pha
  txa
  pha
  lda #$80
  sta PPUCTRL
  lda #TOP
  jsr set_backdrop
  lda #$0A
  sta PPUMASK
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  sta this_frame
  sta MMC3_RELOAD
  sta MMC3_ENABLE
  inc frames
  pla
  tax
  pla
  rti

irq:
  pha
  txa
  pha
  ldx #50               ; about 250 cycles: the acknowledge comes lines later
@delay:
  dex
  bne @delay
  sta MMC3_DISABLE      ; acknowledge; the next vertical blank arms it again
  inc irqs
  inc this_frame
  lda this_frame
  cmp #1
  beq @first
  lda #WRONG
  bne @show
@first:
  lda #BOTTOM
@show:
  ldx #0
  stx PPUMASK           ; rendering off: the palette write lands
  jsr set_backdrop
  pla
  tax
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, irq
