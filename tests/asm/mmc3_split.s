; Splits the screen with the MMC3 scanline interrupt: lines 0-119 show the
; backdrop colour TOP, lines 120-239 the colour BOTTOM.
;
; Every pattern is empty, so the whole picture is backdrop. Each vertical
; blank sets the backdrop to TOP and arms the counter (latch 120, reload,
; enable); the counter requests the interrupt within line 119, and the
; handler acknowledges it, turns rendering off (a palette write while the
; picture is drawn lands nowhere) and sets the backdrop to BOTTOM before line
; 120 is drawn.
; Zero page: $00 counts vertical blanks, $01 counts interrupts.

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
SPLIT     = 120   ; first line in BOTTOM

frames = $00
irqs   = $01

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $40, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta APUFRAME          ; no frame interrupt from the sound unit
  sta MMC3_DISABLE
  lda #0
  sta MMC3_SELECT       ; both layouts at power-on order
  sta MMC3_MIRROR       ; vertical arrangement
  sta PPUCTRL
  sta PPUMASK
  sta frames
  sta irqs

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
  sta PPUCTRL           ; NMI on, name table $2000, patterns at $0000
  lda #$0A
  sta PPUMASK           ; background on, also in the left 8 pixels
  cli
idle:
  jmp idle

; Backdrop colour A through $3F00.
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
  sta PPUCTRL           ; back to the top-left name table
  lda #TOP
  jsr set_backdrop
  lda #$0A
  sta PPUMASK           ; on again for the frame
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  sta MMC3_RELOAD       ; reload from the latch at the first counted line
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
  sta MMC3_DISABLE      ; acknowledge; the next vertical blank arms it again
  lda #0
  sta PPUMASK           ; rendering off: the palette write lands
  lda #BOTTOM
  jsr set_backdrop
  inc irqs
  pla
  tax
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, irq
